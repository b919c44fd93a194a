// Fixed identities of the quillane type library: the library, the class, its two interfaces and
// the ProgID. Hosts are built against these; they never change. Everything else (type information,
// registration, the class factory) takes them from here.
#pragma once

#include <platform/com.h>

namespace framique {

using platform::com::GUID;
using platform::com::MakeGuid;

// {EDA3F0DE-E273-4931-8654-B4CD9032C61A}
constexpr GUID LIBID_quillane =
    MakeGuid(0xEDA3F0DE, 0xE273, 0x4931, 0x86, 0x54, 0xB4, 0xCD, 0x90, 0x32, 0xC6, 0x1A);
// {720C49BB-88AA-42F8-BA5A-CC374AC92BE1}
constexpr GUID CLSID_ctrl_SkinableForm =
    MakeGuid(0x720C49BB, 0x88AA, 0x42F8, 0xBA, 0x5A, 0xCC, 0x37, 0x4A, 0xC9, 0x2B, 0xE1);
// {5B943A80-7A5B-4005-B416-9CE3DE16092D}
constexpr GUID IID__ctrl_SkinableForm =
    MakeGuid(0x5B943A80, 0x7A5B, 0x4005, 0xB4, 0x16, 0x9C, 0xE3, 0xDE, 0x16, 0x09, 0x2D);
// {A8815188-710B-4CBE-9F7F-78F12CD46F3B}
constexpr GUID DIID___ctrl_SkinableForm =
    MakeGuid(0xA8815188, 0x710B, 0x4CBE, 0x9F, 0x7F, 0x78, 0xF1, 0x2C, 0xD4, 0x6F, 0x3B);

inline constexpr const char* kProgId = "quillane.ctrl_SkinableForm";
inline constexpr const char* kLibraryName = "quillane";
inline constexpr const char* kClassName = "ctrl_SkinableForm";
inline constexpr unsigned kToolboxBitmapId = 30000;
// Set client site first, activate when visible, inside-out, can't link inside, recompose on resize.
inline constexpr unsigned kMiscStatus = 0x00020191;

// Where the library keeps its embedded files.
inline constexpr const char* kBitmapPrefix = ":/framique/bitmaps";

}  // namespace framique
