// Dispatch by identifier from one interface description, its type information, and the
// late-bound calls clients make through it.
#include <platform/com.h>

namespace platform::com {

// Case is ignored, so "caption" finds "Caption", and the first match in declaration order wins.
// The pointer leads into the member list itself and is good only while that list stays unchanged.
const MemberDesc* InterfaceDesc::find(const QString& name) const {
  for (const auto& m : members)
    if (m.name.compare(name, Qt::CaseInsensitive) == 0) return &m;
  return nullptr;
}

const MemberDesc* InterfaceDesc::find(DISPID id) const {
  for (const auto& m : members)
    if (m.dispid == id) return &m;
  return nullptr;
}

namespace {

// Holds a reference to the description and the bare library pointer and copies neither, so both
// have to outlive the object.
class TypeInfo final : public ITypeInfo, public RefCounted {
 public:
  // The description usually lies in a component library: while a client holds this, the
  // library must not be unloaded.
  TypeInfo(const InterfaceDesc& desc, const TypeLibDesc* lib)
      : RefCounted(&desc), desc_(desc), lib_(lib) {}
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    // Answers for IUnknown alone; any other identity gets a null pointer and E_NOINTERFACE. The
    // reference handed out is counted first, so the caller owes a Release.
    if (iid == IID_IUnknown) {
      *out = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }
  const InterfaceDesc& Desc() override { return desc_; }
  const TypeLibDesc* Library() override { return lib_; }

 private:
  const InterfaceDesc& desc_;
  const TypeLibDesc* lib_;
};

// A null record means the caller wants no details; the status code Invoke returns is then all it
// learns.
void Fill(ExcepInfo* excep, HRESULT code, const QString& source, const QString& description) {
  if (!excep) return;
  excep->scode = code;
  excep->source = source;
  excep->description = description;
}

bool IsObjectType(VARTYPE t) { return t == VT_DISPATCH || t == VT_UNKNOWN; }

// Argument coercion fails with the dispatch codes, as an automation server answers, rather than
// with the runtime's error the conversion raised.
HRESULT DispatchCodeOf(HRESULT conversionError) {
  if (conversionError == CTL_E_OVERFLOW || conversionError == DISP_E_OVERFLOW) return DISP_E_OVERFLOW;
  return DISP_E_TYPEMISMATCH;
}

// A declared type of VARIANT or EMPTY sets no type, so the value passes through with its reference
// resolved. For an object type, a number or text is refused before changeType sees it, while an
// empty value goes on and can stand for Nothing.
Variant Coerce(const Variant& v, VARTYPE declared) {
  if (declared == VT_VARIANT || declared == VT_EMPTY) return v.deref();
  if (IsObjectType(declared)) {
    const Variant& d = v.deref();
    if (d.vt() != VT_EMPTY && !IsObjectType(d.vt()))
      throw Error(DISP_E_TYPEMISMATCH, "an object is wanted");
  }
  return v.changeType(declared);
}

}  // namespace

ComPtr<ITypeInfo> CreateTypeInfo(const InterfaceDesc& desc, const TypeLibDesc* lib) {
  return ComPtr<ITypeInfo>(new TypeInfo(desc, lib));
}

Dispatcher::Dispatcher(const InterfaceDesc& desc, const TypeLibDesc* lib) : desc_(desc), lib_(lib) {}

// A second handler for the same identifier replaces the first. A described member without a
// handler is still found by name, but Invoke answers E_NOTIMPL for it.
void Dispatcher::on(DISPID id, Handler h) { handlers_[id] = std::move(h); }

// Detach gives the smart pointer's reference to the caller, who has to release it.
HRESULT Dispatcher::GetTypeInfo(ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = CreateTypeInfo(desc_, lib_).Detach();
  return S_OK;
}

// An unknown name also sets the identifier to DISPID_UNKNOWN, so no stale value is left for a
// caller that overlooks the status.
HRESULT Dispatcher::GetIDsOfNames(const QString& name, DISPID* id) {
  if (!id) return E_POINTER;
  if (const MemberDesc* m = desc_.find(name)) {
    *id = m->dispid;
    return S_OK;
  }
  *id = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

// Finds the member, settles on one kind of access, checks the argument count, converts the
// arguments, runs the handler and converts its result. A refusal before the handler runs returns
// its own dispatch code; anything thrown from the handler on returns DISP_E_EXCEPTION, with the
// real code in excep.
HRESULT Dispatcher::Invoke(DISPID id, std::uint16_t flags, DispParams& params, Variant* result,
                           ExcepInfo* excep) {
  const MemberDesc* m = desc_.find(id);
  if (!m) {
    Fill(excep, DISP_E_MEMBERNOTFOUND, desc_.name,
         QStringLiteral("%1 has no member with identifier 0x%2").arg(desc_.name).arg(
             static_cast<std::uint32_t>(id), 8, 16, QLatin1Char('0')));
    return DISP_E_MEMBERNOTFOUND;
  }
  const QString where = desc_.name + QLatin1Char('.') + m->name;
  auto fail = [&](HRESULT code, const QString& text) {
    Fill(excep, code, desc_.name, where + QStringLiteral(": ") + text);
    return code;
  };

  // Decide which accessor the call means. Clients that read a value pass METHOD|PROPERTYGET,
  // as the runtime does for "x = obj.Member"; that calls a method. A plain property read of a
  // method is no access the method offers (it must not run it), as a type library's dispatch
  // answers too.
  std::uint16_t op = 0;
  if (m->kind == MemberKind::Method) {
    if (!(flags & DISPATCH_METHOD))
      return fail(DISP_E_MEMBERNOTFOUND, QStringLiteral("is a method"));
    op = DISPATCH_METHOD;
  } else if (flags & DISPATCH_PROPERTYPUTREF) {
    // Assignment is tested before reading, and by reference before by value, so flags that hold
    // both put bits count as a reference assignment.
    op = DISPATCH_PROPERTYPUTREF;
  } else if (flags & DISPATCH_PROPERTYPUT) {
    op = DISPATCH_PROPERTYPUT;
  } else if (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) {
    op = DISPATCH_PROPERTYGET;
  }
  // Flags with none of the four known bits leave op at 0, which matches no accessor, so that call
  // is refused here as well.
  if (m->kind == MemberKind::Property && !(m->accessors & op)) {
    const char* what = op == DISPATCH_PROPERTYGET      ? "cannot be read"
                       : op == DISPATCH_PROPERTYPUT    ? "cannot be assigned"
                       : op == DISPATCH_PROPERTYPUTREF ? "cannot be assigned by reference"
                                                       : "was called as neither a read nor an assignment";
    return fail(DISP_E_MEMBERNOTFOUND, QString::fromLatin1(what));
  }

  DispParams args;
  if (op == DISPATCH_METHOD) {
    // The count has to match exactly: the loop below indexes m->params with the same i, and no
    // parameter is treated as optional.
    if (params.size() != m->params.size())
      return fail(DISP_E_BADPARAMCOUNT, QStringLiteral("takes %1 arguments, %2 given")
                                            .arg(m->params.size()).arg(params.size()));
  } else if (op == DISPATCH_PROPERTYGET) {
    if (!params.empty())
      return fail(DISP_E_BADPARAMCOUNT, QStringLiteral("takes no arguments"));
  } else if (params.size() != 1) {
    return fail(DISP_E_BADPARAMCOUNT, QStringLiteral("wants exactly one value"));
  }

  // By-value copies of arguments that a by-reference parameter was not given by reference: the
  // handler still sees a reference, to a temporary, as the runtime passes one.
  std::vector<Variant> temporaries(params.size());
  // args will hold addresses of elements of temporaries, which therefore has its full size from
  // the start and must not grow.
  args.reserve(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    // Null for a property. That is sound because both put branches come before the first use of p,
    // and a property read has no arguments, so the loop does not run for it.
    const ParamDesc* p = op == DISPATCH_METHOD ? &m->params[i] : nullptr;
    const QString pname = p ? p->name : QStringLiteral("value");
    try {
      if (op == DISPATCH_PROPERTYPUTREF) {
        // An object property takes an object (or Nothing); a variant one takes whatever the
        // reference holds.
        const Variant& v = params[i].deref();
        if (m->valueType != VT_VARIANT && v.vt() != VT_EMPTY && !IsObjectType(v.vt()))
          return fail(DISP_E_TYPEMISMATCH, QStringLiteral("wants an object reference"));
        args.push_back(m->valueType == VT_VARIANT ? v : Coerce(v, m->valueType));
      } else if (op == DISPATCH_PROPERTYPUT) {
        args.push_back(Coerce(params[i], m->valueType));
      } else if (p->byRef) {
        Variant* target;
        if (params[i].isByRef()) {
          // The converted value is stored in the caller's own variable, and the handler writes
          // there too.
          target = &params[i].deref();
        } else {
          // What the handler writes to this copy is lost when Invoke returns.
          temporaries[i] = params[i];
          target = &temporaries[i];
        }
        if (p->type != VT_VARIANT) *target = Coerce(*target, p->type);
        args.push_back(Variant::ByRef(target));
      } else {
        args.push_back(Coerce(params[i], p->type));
      }
    } catch (const Error& e) {
      HRESULT code = DispatchCodeOf(e.code());
      return fail(code, QStringLiteral("argument %1 (%2): %3")
                            .arg(i + 1).arg(pname, QString::fromStdString(e.what())));
    }
  }

  auto h = handlers_.find(id);
  // Tested after the arguments, so a wrong call to an unimplemented member reports the argument
  // error first.
  if (h == handlers_.end()) return fail(E_NOTIMPL, QStringLiteral("is not implemented"));

  Variant local;
  // The caller may pass no result, as event firing does; the handler still gets a place to write.
  // Clearing it means a handler that sets nothing returns an empty value.
  Variant* out = result ? result : &local;
  *out = Variant();
  try {
    h->second(op, args, out);
    // Only reads and method calls with a declared type are converted, and an empty result is left
    // as it is. A conversion that fails here is caught below and reported as DISP_E_EXCEPTION,
    // unlike one of an argument.
    if ((op == DISPATCH_PROPERTYGET || op == DISPATCH_METHOD) && m->valueType != VT_EMPTY &&
        m->valueType != VT_VARIANT && out->vt() != m->valueType && out->vt() != VT_EMPTY)
      *out = Coerce(*out, m->valueType);
  } catch (const Error& e) {
    // The handler's own code travels in scode, and Call throws it again on the client's side.
    Fill(excep, e.code(), desc_.name, QString::fromStdString(e.what()));
    return DISP_E_EXCEPTION;
  } catch (const std::exception& e) {
    Fill(excep, E_FAIL, desc_.name, where + QStringLiteral(": ") + QString::fromStdString(e.what()));
    return DISP_E_EXCEPTION;
  } catch (...) {
    Fill(excep, E_UNEXPECTED, desc_.name, where + QStringLiteral(": unexpected failure"));
    return DISP_E_EXCEPTION;
  }
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Late-bound helpers

namespace {

[[noreturn]] void Throw(HRESULT code, const QString& text) { throw Error(code, text.toStdString()); }

QString Hex(HRESULT h) {
  return QStringLiteral("0x%1").arg(static_cast<std::uint32_t>(h), 8, 16, QLatin1Char('0'));
}

// Turns a status answer back into an exception. The callee's description is preferred as the text;
// the label serves only when there is none.
Variant Call(IDispatch* obj, DISPID id, const QString& label, std::uint16_t flags, DispParams& args) {
  if (!obj) Throw(CTL_E_OBJECTREQUIRED, QStringLiteral("Object required (%1)").arg(label));
  Variant result;
  ExcepInfo ex;
  HRESULT h = obj->Invoke(id, flags, args, &result, &ex);
  if (h == DISP_E_EXCEPTION) {
    QString text = ex.description.isEmpty() ? QStringLiteral("%1 failed").arg(label) : ex.description;
    // An exception reported with a success code would be thrown as an error that claims success,
    // so E_FAIL takes its place.
    Throw(ex.scode == S_OK ? E_FAIL : ex.scode, text);
  }
  if (FAILED(h)) {
    QString text = ex.description.isEmpty() ? QStringLiteral("%1 failed with %2").arg(label, Hex(h))
                                            : ex.description;
    Throw(h, text);
  }
  return result;
}

DISPID IdOf(IDispatch* obj, const QString& name) {
  // Needed besides the check in Call, because the name is looked up before Call is entered.
  if (!obj) Throw(CTL_E_OBJECTREQUIRED, QStringLiteral("Object required (%1)").arg(name));
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(obj->GetIDsOfNames(name, &id)))
    Throw(CTL_E_OBJECTDOESNTSUPPORT,
          QStringLiteral("Object doesn't support this property or method: %1").arg(name));
  return id;
}

}  // namespace

// Both flags are passed, so a method without parameters is run and a property is read.
Variant GetProperty(IDispatch* obj, const QString& name) {
  DispParams none;
  return Call(obj, IdOf(obj, name), name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, none);
}

void PutProperty(IDispatch* obj, const QString& name, const Variant& value) {
  DispParams args{value};
  Call(obj, IdOf(obj, name), name, DISPATCH_PROPERTYPUT, args);
}

void PutRefProperty(IDispatch* obj, const QString& name, const Variant& value) {
  DispParams args{value};
  Call(obj, IdOf(obj, name), name, DISPATCH_PROPERTYPUTREF, args);
}

// On a property of a Dispatcher, this flag alone counts as a read, which accepts no arguments.
Variant CallMethod(IDispatch* obj, const QString& name, DispParams args) {
  return Call(obj, IdOf(obj, name), name, DISPATCH_METHOD, args);
}

// Skips the name lookup; error texts show the identifier in eight hex digits, so 5 reads "member
// 0x00000005".
Variant InvokeById(IDispatch* obj, DISPID id, std::uint16_t flags, DispParams args) {
  return Call(obj, id, QStringLiteral("member 0x%1").arg(static_cast<std::uint32_t>(id), 8, 16,
                                                          QLatin1Char('0')),
              flags, args);
}

}  // namespace platform::com
