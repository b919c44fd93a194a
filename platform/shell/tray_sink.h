// Where the notification area's mouse notifications go: the forms runtime installs a handler that
// turns each into a message to the owner window (0x200 becomes the form's MouseMove).
#pragma once

#include <platform/gdi.h>

#include <cstdint>
#include <functional>

namespace platform::shell {

using TrayMessageHandler = std::function<void(gdi::HWND wnd, std::uint32_t msg,
                                              std::uint32_t wParam, std::uint32_t lParam)>;

// Replaces the handler (an empty function drops notifications). Called on the user-interface
// thread, synchronously, with (owner window, uCallbackMessage, uID, mouse message).
void SetTrayMessageHandler(TrayMessageHandler handler);

}  // namespace platform::shell
