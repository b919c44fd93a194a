// Event sources and host sinks: events travel as dispatch calls by identifier.
#include <platform/com.h>

#include <mutex>

namespace platform::com {

// The sink list of one event interface, guarded by its mutex. It is counted apart from its
// EventSource because a host may keep it longer.
struct EventSource::Point final : IConnectionPoint, RefCounted {
  explicit Point(const IID& iid) : iid(iid) {}
  HRESULT QueryInterface(const IID& q, void** out) override {
    if (!out) return E_POINTER;
    if (q == IID_IUnknown || q == IID_IConnectionPoint) {
      *out = static_cast<IConnectionPoint*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }
  HRESULT GetConnectionInterface(IID* out) override {
    if (!out) return E_POINTER;
    *out = iid;
    return S_OK;
  }
  // Holds a reference to the sink until Unadvise or Clear. A sink advised twice gets two cookies
  // and receives each event twice.
  HRESULT Advise(IDispatch* sink, std::uint32_t* cookie) override {
    if (!sink || !cookie) return E_POINTER;
    std::lock_guard lock(mutex);
    *cookie = nextCookie++;
    sinks.emplace_back(*cookie, ComPtr<IDispatch>(sink));
    return S_OK;
  }
  // Removes one connection only; an unknown or already removed cookie gives
  // CONNECT_E_NOCONNECTION.
  HRESULT Unadvise(std::uint32_t cookie) override {
    std::lock_guard lock(mutex);
    for (auto it = sinks.begin(); it != sinks.end(); ++it) {
      if (it->first == cookie) {
        sinks.erase(it);
        return S_OK;
      }
    }
    return CONNECT_E_NOCONNECTION;
  }
  // The copies keep each sink alive during its call, and the lock is free again by then. A handler
  // can thus call Advise or Unadvise, which would deadlock on this non-recursive mutex if it were
  // still held.
  std::vector<ComPtr<IDispatch>> Snapshot() {
    std::lock_guard lock(mutex);
    std::vector<ComPtr<IDispatch>> out;
    for (auto& s : sinks) out.push_back(s.second);
    return out;
  }
  void Clear() {
    // Declared before the lock so that it is destroyed after it: the sinks are released with the
    // mutex free, and a sink that calls back while it goes away does not deadlock.
    std::vector<std::pair<std::uint32_t, ComPtr<IDispatch>>> gone;
    std::lock_guard lock(mutex);
    gone.swap(sinks);
  }

  IID iid;
  std::mutex mutex;
  std::uint32_t nextCookie = 1;
  std::vector<std::pair<std::uint32_t, ComPtr<IDispatch>>> sinks;
};

// Counts the source's own reference, which the destructor gives back.
EventSource::EventSource(const IID& eventIid) : point_(new Point(eventIid)) { point_->AddRef(); }

EventSource::~EventSource() {
  // A host may still hold the point; it stays valid but reaches no sink any more.
  point_->Clear();
  point_->Release();
}

IConnectionPoint* EventSource::point() { return point_; }

void EventSource::Fire(DISPID id, DispParams args) {
  // A sink that advises or unadvises while handling an event changes only the next event.
  for (auto& sink : point_->Snapshot()) {
    // Invoke takes the list by non-const reference, so each sink gets its own and cannot change
    // the next one's.
    DispParams each = args;
    ExcepInfo ex;
    // The status is dropped, so a sink that reports failure does not keep the event from the rest.
    sink->Invoke(id, DISPATCH_METHOD, each, nullptr, &ex);
  }
}

namespace {

// Wraps a plain function as a dispatch object. It knows no names and has no type information, so
// events reach it by identifier alone.
class EventSink final : public IDispatch, public RefCounted {
 public:
  explicit EventSink(std::function<void(DISPID, DispParams&)> h) : handler_(std::move(h)) {}
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }
  HRESULT GetTypeInfo(ITypeInfo** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(const QString&, DISPID* id) override {
    if (id) *id = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, std::uint16_t, DispParams& params, Variant* result,
                 ExcepInfo* excep) override {
    if (result) *result = Variant();
    try {
      // An empty function accepts every event and does nothing. Whatever a handler throws is
      // turned into DISP_E_EXCEPTION below, so no exception crosses into the event source.
      if (handler_) handler_(id, params);
      return S_OK;
    } catch (const Error& e) {
      if (excep) *excep = ExcepInfo{e.code(), QStringLiteral("event sink"), QString::fromStdString(e.what())};
    } catch (const std::exception& e) {
      if (excep) *excep = ExcepInfo{E_FAIL, QStringLiteral("event sink"), QString::fromStdString(e.what())};
    } catch (...) {
      if (excep) *excep = ExcepInfo{E_UNEXPECTED, QStringLiteral("event sink"), QStringLiteral("unexpected failure")};
    }
    return DISP_E_EXCEPTION;
  }

 private:
  std::function<void(DISPID, DispParams&)> handler_;
};

}  // namespace

ComPtr<IDispatch> MakeEventSink(std::function<void(DISPID id, DispParams& args)> handler) {
  return ComPtr<IDispatch>(new EventSink(std::move(handler)));
}

}  // namespace platform::com
