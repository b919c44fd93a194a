// Forms and their controls built from design data (JSON), component controls created by class
// identity and hosted with a site, a property bag and an event sink, and design data saved back.
#include "forms_internal.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <initializer_list>

namespace platform::forms {

// Disconnects each component's event sink, then lets the components go. The sinks made in
// Loader::advise hold a bare pointer to the form, so this has to run while the form still exists.
void ReleaseComponents(Form::Impl& impl) {
  // Take the list first: releasing a component may run its code, which may reach the form.
  std::vector<HostedComponent> list;
  list.swap(impl.components);
  for (auto& c : list) {
    // A zero cookie means that advise made no connection, so there is nothing to undo.
    if (c.events && c.cookie) c.events->Unadvise(c.cookie);
    c.events.reset();
  }
  // Components are let go after the whole loop, so one that runs code while being released finds
  // the sinks of its neighbours already disconnected.
  list.clear();
}

// Returns a copy of the changes noted by the component's site since loading or the last save. The
// name is matched without regard to case, and an unknown name gives the same empty list as a
// component with no changes.
std::vector<DISPID> Form::ChangedProperties(const QString& name) const {
  for (const auto& c : impl_->components)
    if (c.name.compare(name, Qt::CaseInsensitive) == 0) return c.site->changed;
  return {};
}

// ---------------------------------------------------------------------------------------------
// The loader

namespace {

// Counts levels of "controls" arrays, the form's own being level 0. Arrays at levels 0 to 31 are
// read and one at level 32 is refused, even when empty, which bounds the recursion between
// loadChildren and loadControl.
constexpr int kMaxDepth = 32;
// Positions and sizes stay within what 16-bit pixel coordinates can show.
constexpr double kMaxTwips = 32767.0 * 15.0;

// Checks design data and applies it in one pass, so each value is validated just before it is
// used. A failure throws out of the whole load, and nothing here takes back the properties set or
// the controls added up to then.
class Loader {
 public:
  Loader(QString file, Form* form) : file_(std::move(file)), form_(form) {}

  // Builds one message from the parts that are known and throws it, for example: main.json:
  // control "ok": property "Caption": expected a text. Callers rely on it not returning, since
  // they use the checked value right after the call without another test.
  [[noreturn]] void fail(const QString& control, const QString& property, const QString& what,
                         HRESULT code = CTL_E_INVALIDPROPERTYVALUE) const {
    QString msg = file_;
    if (!control.isEmpty()) msg += QStringLiteral(": control \"%1\"").arg(control);
    if (!property.isEmpty()) msg += QStringLiteral(": property \"%1\"").arg(property);
    msg += QStringLiteral(": ") + what;
    throw Error(code, msg.toStdString());
  }

  // Turns syntax errors, and valid JSON whose root is an array, into Error. The later steps can
  // therefore take an object as given.
  QJsonObject parse(const QByteArray& json) const {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError)
      fail({}, {}, QStringLiteral("malformed JSON at offset %1: %2").arg(err.offset).arg(err.errorString()),
           E_INVALIDARG);
    if (!doc.isObject()) fail({}, {}, QStringLiteral("the design data is not a JSON object"), E_INVALIDARG);
    return doc.object();
  }

  // --- values

  double number(const QString& c, const QString& p, const QJsonValue& v) const {
    // JSON text is not converted: 12 is accepted and "12" is refused.
    if (!v.isDouble()) fail(c, p, QStringLiteral("expected a number"));
    const double d = v.toDouble();
    if (!std::isfinite(d)) fail(c, p, QStringLiteral("expected a finite number"));
    return d;
  }
  // Reads a length in twips. The limit is 32767 * 15 = 491505 in either direction; a position may
  // be negative, as for a control partly outside its parent, but a size may not.
  float twips(const QString& c, const QString& p, const QJsonValue& v, bool size) const {
    const double d = number(c, p, v);
    if (size && d < 0) fail(c, p, QStringLiteral("a size cannot be negative"));
    if (std::fabs(d) > kMaxTwips) fail(c, p, QStringLiteral("out of range"));
    return static_cast<float>(d);
  }
  int integer(const QString& c, const QString& p, const QJsonValue& v, int lo, int hi) const {
    const double d = number(c, p, v);
    // The range is tested while the value is still a double, because converting a double that does
    // not fit an int is undefined. 3.0 passes as 3, while 2.5 fails the floor test.
    if (d != std::floor(d) || d < lo || d > hi)
      fail(c, p, QStringLiteral("expected a whole number from %1 to %2").arg(lo).arg(hi));
    return static_cast<int>(d);
  }
  bool boolean(const QString& c, const QString& p, const QJsonValue& v) const {
    if (!v.isBool()) fail(c, p, QStringLiteral("expected true or false"));
    return v.toBool();
  }
  QString text(const QString& c, const QString& p, const QJsonValue& v) const {
    if (!v.isString()) fail(c, p, QStringLiteral("expected a text"));
    return v.toString();
  }
  // Accepts a colour as text, hexadecimal with 0x or else decimal, or as a JSON number. Red is the
  // low byte, so "0x000000FF", "255" and 255 all give pure red.
  OLE_COLOR color(const QString& c, const QString& p, const QJsonValue& v) const {
    double d = 0;
    if (v.isString()) {
      QString s = v.toString().trimmed();
      bool ok = false;
      qulonglong n = 0;
      if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        n = s.mid(2).toULongLong(&ok, 16);
      else
        n = s.toULongLong(&ok, 10);
      if (!ok || n > 0xFFFFFFFFull) fail(c, p, QStringLiteral("expected a colour (0x00BBGGRR)"));
      return static_cast<OLE_COLOR>(n);
    }
    if (!v.isDouble()) fail(c, p, QStringLiteral("expected a colour (0x00BBGGRR)"));
    d = v.toDouble();
    // The range spans signed and unsigned 32-bit values, since a colour with its top bit set may
    // be written either way.
    if (d != std::floor(d) || d < -2147483648.0 || d > 4294967295.0)
      fail(c, p, QStringLiteral("expected a colour (0x00BBGGRR)"));
    // A negative double must pass through a signed integer, as converting it straight to an
    // unsigned type is undefined. For example, -2147483643 becomes 0x80000005, the same colour as
    // 2147483653.
    return d < 0 ? static_cast<OLE_COLOR>(static_cast<std::int32_t>(d)) : static_cast<OLE_COLOR>(d);
  }
  com::ComPtr<gdi::Picture> picture(const QString& c, const QString& p, const QJsonValue& v,
                                    gdi::Picture::Kind kind) const {
    const QString rel = text(c, p, v);
    // An empty text is a valid way to say "no picture" and gives null; a name that cannot be read
    // is an error further down.
    if (rel.isEmpty()) return nullptr;
    QString path = rel;
    // Relative names are resolved against the folder of the design file, not the working
    // directory, so a design can be loaded from anywhere. Names starting with a colon are Qt
    // resources and stay as they are.
    if (!rel.startsWith(QLatin1Char(':')) && QFileInfo(rel).isRelative())
      path = QFileInfo(file_).dir().filePath(rel);
    QByteArray bytes;
    if (path.startsWith(QLatin1Char(':'))) {
      // The resource's own bytes (or one decompressed copy), not a second copy read from them.
      const QResource resource(path);
      if (resource.isValid()) bytes = resource.uncompressedData();
    } else {
      QFile file(path);
      if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    }
    // A missing file, an empty one and bytes that do not decode all end as a null image, so they
    // share one error.
    const QImage img = bytes.isEmpty() ? QImage() : gdi::ReadImage(bytes);
    if (img.isNull()) fail(c, p, QStringLiteral("cannot read the picture \"%1\"").arg(rel), CTL_E_INVALIDPICTURE);
    // Images with a palette keep a depth of 8 bits; other formats are passed on as 24.
    const int depth = img.format() == QImage::Format_Indexed8 ? 8 : 24;
    return gdi::Picture::Create(img, kind, depth);
  }

  // --- form

  void loadForm(Form& form, const QJsonObject& root) {
    // The order of the steps below matters: sizes are set before the position because centring
    // reads them, and the child controls come last.
    checkKeys(root, form.Name(), {"name", "properties", "controls"});
    if (root.contains("name") && !root.value("name").isString()) fail(form.Name(), "name", "expected a text");
    // The name in the design data is checked for its type but not applied. Messages and the checks
    // for duplicate names use the name the form already has.
    const QString fname = form.Name();
    const QJsonValue propsV = root.value("properties");
    if (!propsV.isUndefined()) {
      if (!propsV.isObject()) fail(fname, "properties", QStringLiteral("expected an object"));
      const QJsonObject props = propsV.toObject();
      checkKeys(props, fname,
                {"Caption", "BorderStyle", "ClientWidth", "ClientHeight", "Left", "Top", "Width", "Height",
                 "StartUpPosition", "ShowInTaskbar", "BackColor", "Picture", "Icon", "WindowState",
                 "MousePointer"},
                true);
      auto has = [&](const char* k) { return props.contains(QLatin1String(k)); };
      auto val = [&](const char* k) { return props.value(QLatin1String(k)); };
      if (has("Caption")) form.setCaption(text(fname, "Caption", val("Caption")));
      // Zero removes the border; the values 1 to 5 are all accepted and all keep it.
      if (has("BorderStyle")) form.setBorderless(integer(fname, "BorderStyle", val("BorderStyle"), 0, 5) == 0);
      if (has("Width")) form.setWidth(twips(fname, "Width", val("Width"), true));
      if (has("Height")) form.setHeight(twips(fname, "Height", val("Height"), true));
      // Applied after Width and Height, so the client size wins where both are given. If just one
      // client dimension is present, the other keeps the value the form has at this point.
      if (has("ClientWidth") || has("ClientHeight")) {
        const float w = has("ClientWidth") ? twips(fname, "ClientWidth", val("ClientWidth"), true) : form.ScaleWidth();
        const float h =
            has("ClientHeight") ? twips(fname, "ClientHeight", val("ClientHeight"), true) : form.ScaleHeight();
        form.setClientSize(w, h);
      }
      QString start = QStringLiteral("default");
      if (has("StartUpPosition")) {
        start = text(fname, "StartUpPosition", val("StartUpPosition"));
        if (start != "default" && start != "manual" && start != "center")
          fail(fname, "StartUpPosition", QStringLiteral("expected \"default\", \"manual\" or \"center\""));
      }
      // Left and Top are honoured for "manual" alone. With "default" or "center" their presence is
      // an error rather than being ignored.
      if (start == "manual") {
        if (has("Left")) form.setLeft(twips(fname, "Left", val("Left"), false));
        if (has("Top")) form.setTop(twips(fname, "Top", val("Top"), false));
      } else if (has("Left") || has("Top")) {
        fail(fname, has("Left") ? "Left" : "Top", QStringLiteral("a position needs StartUpPosition \"manual\""));
      } else if (start == "center") {
        // Centred on the primary screen, wherever that lies on the desktop; a form larger than
        // the screen starts at its top-left corner.
        const QScreen* primary = QGuiApplication::primaryScreen();
        const QPoint corner = primary ? DesktopFromToolkit(primary->geometry().topLeft(), primary) : QPoint();
        const float left = PixelsToTwipsX(corner.x()), top = PixelsToTwipsY(corner.y());
        // Half of the spare space goes on each side: with a screen 28800 twips wide and a form of
        // 9600, the offset is (28800 - 9600) / 2 = 9600. For a wider form the difference is
        // negative and the maximum turns it into 0.
        form.setLeft(left + std::max(0.0f, (Screen::Width() - form.Width()) / 2));
        form.setTop(top + std::max(0.0f, (Screen::Height() - form.Height()) / 2));
      }
      if (has("ShowInTaskbar")) form.setShowInTaskbar(boolean(fname, "ShowInTaskbar", val("ShowInTaskbar")));
      if (has("BackColor")) form.setBackColor(color(fname, "BackColor", val("BackColor")));
      if (has("Picture")) form.setPicture(picture(fname, "Picture", val("Picture"), gdi::Picture::Bitmap));
      if (has("Icon")) form.setIcon(picture(fname, "Icon", val("Icon"), gdi::Picture::Icon));
      if (has("WindowState")) form.setWindowState(static_cast<std::int16_t>(integer(fname, "WindowState", val("WindowState"), 0, 2)));
      if (has("MousePointer"))
        pointer(fname, val("MousePointer"), [&](std::int16_t v) { form.setMousePointer(v); });
    }
    // Runs even when the form has no "properties" object.
    loadChildren(form, root, fname, 0);
  }

  // --- controls

  void loadChildren(Container& parent, const QJsonObject& obj, const QString& owner, int depth) {
    // Adds the controls of one "controls" array to the parent in array order. A missing key means
    // no children, whereas a value of another type is an error.
    const QJsonValue v = obj.value("controls");
    if (v.isUndefined()) return;
    if (!v.isArray()) fail(owner, "controls", QStringLiteral("expected an array of controls"), E_INVALIDARG);
    if (depth >= kMaxDepth) fail(owner, "controls", QStringLiteral("controls nested too deeply"), E_INVALIDARG);
    const QJsonArray arr = v.toArray();
    for (const QJsonValue& c : arr) {
      if (!c.isObject()) fail(owner, "controls", QStringLiteral("each control is a JSON object"), E_INVALIDARG);
      // The new control gets the next level, and a container passes it on unchanged to its own
      // children, so each nesting step counts once.
      loadControl(parent, c.toObject(), depth + 1);
    }
  }

  void loadControl(Container& parent, const QJsonObject& o, int depth) {
    if (!o.value("name").isString() || o.value("name").toString().isEmpty())
      fail({}, "name", QStringLiteral("every control needs a name"), E_INVALIDARG);
    const QString name = o.value("name").toString();
    if (!o.value("type").isString()) fail(name, "type", QStringLiteral("expected a text"), E_INVALIDARG);
    const QString type = o.value("type").toString();
    const bool isContainer = type == "Frame" || type == "PictureBox";
    const bool isComponent = type == "Component";
    // The permitted keys depend on the type, so "controls" on a Label or "bag" on a Frame is
    // reported as an unknown key instead of being dropped unnoticed.
    std::vector<const char*> keys{"name", "type", "left", "top", "width", "height", "properties"};
    if (isContainer) keys.push_back("controls");
    if (isComponent) {
      keys.push_back("progid");
      keys.push_back("bag");
    }
    checkKeys(o, name, keys);
    // Climbs to the outermost container, because names must be unique in the whole tree and not
    // just among siblings. A control inside a Frame may not reuse a name found elsewhere on the
    // form, nor the name of the form itself.
    Container* top = &parent;
    while (top->Parent()) top = top->Parent();
    if (top->Name().compare(name, Qt::CaseInsensitive) == 0 || top->Find(name))
      fail(name, "name", QStringLiteral("another control has this name"), E_INVALIDARG);
    // Geometry is optional, and a missing value counts as 0. All four values are checked before
    // the control is created.
    const float left = o.contains("left") ? twips(name, "left", o.value("left"), false) : 0.0f;
    const float topTw = o.contains("top") ? twips(name, "top", o.value("top"), false) : 0.0f;
    const float width = o.contains("width") ? twips(name, "width", o.value("width"), true) : 0.0f;
    const float height = o.contains("height") ? twips(name, "height", o.value("height"), true) : 0.0f;
    QJsonObject props;
    if (o.contains("properties")) {
      if (!o.value("properties").isObject()) fail(name, "properties", QStringLiteral("expected an object"));
      props = o.value("properties").toObject();
    }

    if (isComponent) {
      // An empty "properties" object is tolerated on a component; otherwise the error names its
      // first key.
      if (!props.isEmpty()) fail(name, props.begin().key(), QStringLiteral("a component keeps its properties in its bag"));
      loadComponent(parent, o, name, left, topTw, width, height);
      return;
    }

    // Add returns a pointer that is merely borrowed here. The last branch throws, so the pointer
    // has been assigned by the time Move is called.
    Control* c = nullptr;
    if (type == "Label") c = parent.Add<Label>(name);
    else if (type == "TextBox") c = parent.Add<TextBox>(name);
    else if (type == "ComboBox") c = parent.Add<ComboBox>(name);
    else if (type == "OptionButton") c = parent.Add<OptionButton>(name);
    else if (type == "Frame") c = parent.Add<Frame>(name);
    else if (type == "Shape") c = parent.Add<Shape>(name);
    else if (type == "Image") c = parent.Add<Image>(name);
    else if (type == "PictureBox") c = parent.Add<PictureBox>(name);
    else fail(name, "type", QStringLiteral("unknown control type \"%1\"").arg(type), E_INVALIDARG);
    c->Move(left, topTw, width, height);
    applyProperties(*c, type, props);
    // The cast holds because isContainer is true for Frame and PictureBox alone. Children are
    // loaded after the container's own position and properties are set.
    if (isContainer) loadChildren(*static_cast<Container*>(c), o, name, depth);
  }

  // One list serves both as the set of accepted keys and as the order of application. A new
  // property needs an entry here and a branch in applyProperty: without the first it is refused as
  // unknown, and without the second it ends in the final fail there.
  void applyProperties(Control& c, const QString& type, const QJsonObject& props) {
    const QString& n = c.Name();
    std::vector<const char*> allowed{"Visible", "Enabled", "TabIndex", "AccessibleName"};
    auto add = [&](std::initializer_list<const char*> l) { allowed.insert(allowed.end(), l); };
    if (type == "Label") add({"Caption", "ForeColor", "BackStyle", "Alignment", "Font"});
    if (type == "TextBox") add({"Text", "Locked", "ForeColor", "BackColor"});
    if (type == "ComboBox") add({"List", "Text"});
    if (type == "OptionButton") add({"Caption", "Value", "ForeColor", "BackColor"});
    if (type == "Frame") add({"Caption", "ForeColor", "BackColor"});
    if (type == "Shape") add({"FillColor", "BorderVisible"});
    if (type == "Image") add({"Stretch", "Picture"});
    if (type == "PictureBox") add({"BackColor", "BorderStyle", "Picture"});
    checkKeys(props, n, allowed, true);
    // In a fixed order, whatever the order of the keys: a stretch flag before the picture it
    // governs, the list before the text that may pick an item of it.
    for (const char* key : allowed) {
      const QString k = QLatin1String(key);
      if (!props.contains(k)) continue;
      applyProperty(c, type, k, props.value(k));
    }
  }

  // Sets a single property. The static casts rely on the type text being the one the control was
  // created from in loadControl, so the two chains of type names must stay in step.
  void applyProperty(Control& c, const QString& type, const QString& k, const QJsonValue& v) {
    const QString& n = c.Name();
    if (k == "Visible") return c.setVisible(boolean(n, k, v));
    if (k == "Enabled") return c.setEnabled(boolean(n, k, v));
    if (k == "TabIndex") return c.setTabIndex(integer(n, k, v, 0, 32767));
    if (k == "AccessibleName") return c.setAccessibleName(text(n, k, v));
    if (type == "Label") {
      auto& l = static_cast<Label&>(c);
      if (k == "Caption") return l.setCaption(text(n, k, v));
      if (k == "ForeColor") return l.setForeColor(color(n, k, v));
      if (k == "BackStyle") return l.setBackStyleOpaque(integer(n, k, v, 0, 1) == 1);
      if (k == "Alignment") return l.setAlignment(integer(n, k, v, 0, 2));
      if (k == "Font") return font(l, v);
    } else if (type == "TextBox") {
      auto& t = static_cast<TextBox&>(c);
      if (k == "Text") {
        // Design data raises no events.
        EventHandler keep = std::exchange(t.Change, nullptr);
        t.setText(text(n, k, v));
        t.Change = std::move(keep);
        return;
      }
      if (k == "Locked") return t.setLocked(boolean(n, k, v));
      if (k == "ForeColor") return t.setForeColor(color(n, k, v));
      if (k == "BackColor") return t.setBackColor(color(n, k, v));
    } else if (type == "ComboBox") {
      auto& cb = static_cast<ComboBox&>(c);
      if (k == "List") {
        if (!v.isArray()) fail(n, k, QStringLiteral("expected an array of texts"));
        for (const QJsonValue& item : v.toArray()) {
          if (!item.isString()) fail(n, k, QStringLiteral("expected an array of texts"));
          // Items are appended one at a time, so those ahead of a wrong entry have already been
          // added when the error is thrown.
          cb.AddItem(item.toString());
        }
        return;
      }
      if (k == "Text") {
        EventHandler keep = std::exchange(cb.Change, nullptr);
        cb.setText(text(n, k, v));
        cb.Change = std::move(keep);
        return;
      }
    } else if (type == "OptionButton") {
      auto& ob = static_cast<OptionButton&>(c);
      if (k == "Caption") return ob.setCaption(text(n, k, v));
      if (k == "Value") {
        EventHandler keep = std::exchange(ob.Click, nullptr);
        ob.setValue(boolean(n, k, v));
        ob.Click = std::move(keep);
        return;
      }
      if (k == "ForeColor") return ob.setForeColor(color(n, k, v));
      if (k == "BackColor") return ob.setBackColor(color(n, k, v));
    } else if (type == "Frame") {
      auto& f = static_cast<Frame&>(c);
      if (k == "Caption") return f.setCaption(text(n, k, v));
      if (k == "ForeColor") return f.setForeColor(color(n, k, v));
      if (k == "BackColor") return f.setBackColor(color(n, k, v));
    } else if (type == "Shape") {
      auto& s = static_cast<Shape&>(c);
      if (k == "FillColor") return s.setFillColor(color(n, k, v));
      if (k == "BorderVisible") return s.setBorderVisible(boolean(n, k, v));
    } else if (type == "Image") {
      auto& im = static_cast<Image&>(c);
      if (k == "Stretch") return im.setStretch(boolean(n, k, v));
      if (k == "Picture") return im.setPicture(picture(n, k, v, gdi::Picture::Bitmap));
    } else if (type == "PictureBox") {
      auto& pb = static_cast<PictureBox&>(c);
      if (k == "BackColor") return pb.setBackColor(color(n, k, v));
      if (k == "BorderStyle") return pb.setBorder(integer(n, k, v, 0, 1) == 1);
      if (k == "Picture") return pb.setPicture(picture(n, k, v, gdi::Picture::Bitmap));
    }
    // Reached when a key passed the check in applyProperties but has no branch for this type.
    fail(n, k, QStringLiteral("unknown property"));
  }

  // Missing parts do not all fall back in the same way: name and size keep the label's current
  // values, but weight becomes 400 and italic becomes false. {"size": 12} on a bold label
  // therefore makes it regular.
  void font(Label& l, const QJsonValue& v) const {
    const QString& n = l.Name();
    if (!v.isObject()) fail(n, "Font", QStringLiteral("expected {\"name\", \"size\", \"weight\", \"italic\"}"));
    const QJsonObject f = v.toObject();
    // The prefix makes a wrong key appear as "Font.colour" in the message, which tells it apart
    // from a property of the label.
    checkKeys(f, n, {"name", "size", "weight", "italic"}, true, "Font.");
    const QString family = f.contains("name") ? text(n, "Font.name", f.value("name")) : l.FontName();
    double size = l.FontSize();
    if (f.contains("size")) {
      size = number(n, "Font.size", f.value("size"));
      if (size <= 0 || size > 1000) fail(n, "Font.size", QStringLiteral("out of range"));
    }
    const int weight = f.contains("weight") ? integer(n, "Font.weight", f.value("weight"), 1, 1000) : 400;
    const bool italic = f.contains("italic") ? boolean(n, "Font.italic", f.value("italic")) : false;
    l.setFont(family, size, weight, italic);
  }

  template <class F>
  void pointer(const QString& n, const QJsonValue& v, F set) const {
    // Read outside the try block, so an error about the number itself keeps its own message. The
    // catch below handles a setter that rejects a shape within the range, adding the file and the
    // form's name.
    const int p = integer(n, "MousePointer", v, 0, 15);
    try {
      set(static_cast<std::int16_t>(p));
    } catch (const Error&) {
      fail(n, "MousePointer", QStringLiteral("no such pointer shape"));
    }
  }

  // --- components

  void loadComponent(Container& parent, const QJsonObject& o, const QString& name, float left, float top,
                     float width, float height) {
    // The parent may be the form itself or a container inside it. The form is needed because it
    // keeps the list of hosted components, while the site below is given the direct parent.
    Form* form = dynamic_cast<Form*>(&parent) ? static_cast<Form*>(&parent) : parent.ParentForm();
    if (!form) fail(name, "type", QStringLiteral("a component needs a form to host it"), E_INVALIDARG);
    const QString progid = text(name, "progid", o.value("progid"));
    if (progid.isEmpty()) fail(name, "progid", QStringLiteral("expected the class identity"), E_INVALIDARG);
    com::ComPtr<com::PropertyBag> bag;
    if (o.contains("bag")) {
      if (!o.value("bag").isObject()) fail(name, "bag", QStringLiteral("expected an object"));
      // Errors from the bag and from object creation are thrown again with the file and control
      // added; the original error code is kept.
      try {
        bag = com::PropertyBag::FromJson(QJsonDocument(o.value("bag").toObject()).toJson(QJsonDocument::Compact));
      } catch (const Error& e) {
        fail(name, "bag", QString::fromStdString(e.what()), e.code());
      }
    }

    com::ComPtr<com::IUnknown> object;
    try {
      object = com::CreateObject(progid, com::IID_IOleControl);
    } catch (const Error& e) {
      fail(name, "progid", QString::fromStdString(e.what()), e.code());
    }
    IControl* control = nullptr;
    if (!object || FAILED(object->QueryInterface(com::IID_IOleControl, reinterpret_cast<void**>(&control))) ||
        !control)
      fail(name, "progid", QStringLiteral("\"%1\" is no control").arg(progid), E_NOINTERFACE);
    // Takes over the reference that QueryInterface returned without adding another, so it is
    // released on every way out, including the throws below.
    const auto controlRef = com::ComPtr<IControl>::Attach(control);

    HostedComponent hosted;
    hosted.name = name;
    hosted.object = object;
    hosted.site = com::ComPtr<ControlSite>(new ControlSite(&parent, name));
    // The site is handed over before the surface is asked for, so the control already has its host
    // when Surface is called.
    if (HRESULT h = control->SetSite(hosted.site.get()); FAILED(h))
      fail(name, "progid", QStringLiteral("the control refused its site"), h);
    UserControl* surface = control->Surface();
    if (!surface) fail(name, "progid", QStringLiteral("the control made no surface"), E_UNEXPECTED);
    surface->Move(left, top, width, height);

    com::ComPtr<com::IPersistPropertyBag> persist =
        object.As<com::IPersistPropertyBag>(com::IID_IPersistPropertyBag);
    // The form hosts the component from here on, so that what it has done so far is kept.
    form->internals().components.push_back(hosted);
    // A component that persists gets exactly one of the two calls: Load when the design has a bag,
    // InitNew when it has none. A bag for a component that cannot persist is an error, since its
    // values would be lost.
    if (persist) {
      const HRESULT h = bag ? persist->Load(bag.get()) : persist->InitNew();
      if (FAILED(h)) fail(name, "bag", QStringLiteral("the control could not load its properties"), h);
    } else if (bag) {
      fail(name, "bag", QStringLiteral("the control keeps no properties"), E_NOINTERFACE);
    }
    // Connected last, so events raised during Load or InitNew do not reach the form through this
    // sink. The entry in the form's list is passed, not the local copy, because advise writes the
    // connection into it.
    advise(*form, form->internals().components.back());
  }

  // Finds the component's event interface through its type information and connects a sink to it.
  // Each missing piece just ends the attempt: a component without events is still hosted, and its
  // cookie is left unset.
  static void advise(Form& form, HostedComponent& hosted) {
    auto cpc = hosted.object.As<com::IConnectionPointContainer>(com::IID_IConnectionPointContainer);
    auto disp = hosted.object.As<com::IDispatch>(com::IID_IDispatch);
    if (!cpc || !disp) return;
    com::ComPtr<com::ITypeInfo> info;
    if (FAILED(disp->GetTypeInfo(info.put())) || !info) return;
    const com::TypeLibDesc* lib = info->Library();
    if (!lib) return;
    const com::IID ownIid = info->Desc().iid;
    const com::InterfaceDesc* source = nullptr;
    // Looks for the class whose default interface is the one the object describes, and takes that
    // class's default event interface. There is no early exit, so if several classes share the
    // interface, the last one decides.
    for (const com::CoClassDesc* cls : lib->coclasses)
      if (cls && cls->defaultInterface && cls->defaultInterface->iid == ownIid) source = cls->defaultSource;
    if (!source) return;
    com::ComPtr<com::IConnectionPoint> point;
    if (FAILED(cpc->FindConnectionPoint(source->iid, point.put())) || !point) return;
    Form* f = &form;
    const QString name = hosted.name;
    // The name is captured by value, so the sink does not depend on the list entry, which may move
    // as the list grows. The form is captured as a bare pointer, which is why ReleaseComponents
    // has to disconnect it.
    auto sink = com::MakeEventSink([f, name](DISPID id, com::DispParams& args) {
      // The handler is looked up at each event, so one assigned after loading still receives
      // events; until then they are dropped.
      if (!f->ComponentEvent) return;
      // An event from a component is an event of the program: its error ends here.
      Guarded([&] { f->ComponentEvent(name, id, args); });
    });
    std::uint32_t cookie = 0;
    // Point and cookie are stored together and on success alone, as ReleaseComponents tests both
    // before it disconnects.
    if (SUCCEEDED(point->Advise(sink.get(), &cookie))) {
      hosted.events = point;
      hosted.cookie = cookie;
    }
  }

  // --- helpers

  void checkKeys(const QJsonObject& o, const QString& control, const std::vector<const char*>& allowed,
                 bool asProperty = false, const char* prefix = "") const {
    // Comparison is exact, so "caption" is refused where "Caption" is meant. The prefix affects
    // the message and not the comparison.
    for (auto it = o.begin(); it != o.end(); ++it) {
      bool known = false;
      for (const char* a : allowed)
        if (it.key() == QLatin1String(a)) known = true;
      if (!known)
        fail(control, QLatin1String(prefix) + it.key(),
             asProperty ? QStringLiteral("unknown property") : QStringLiteral("unknown key"),
             asProperty ? CTL_E_INVALIDPROPERTYVALUE : E_INVALIDARG);
    }
  }

  // Serves two purposes: it opens each error message and is the base for relative picture names.
  QString file_;
  Form* form_;
};

// An empty file is returned as empty bytes and is then refused by the parser as malformed JSON.
QByteArray ReadDesignFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw Error(ERROR_FILE_NOT_FOUND_HR, (path + QStringLiteral(": cannot read the design data")).toStdString());
  return f.readAll();
}

// Puts fresh bags into the design data, component by component, in the order of the file.
void ReplaceBags(QJsonObject& node, Form& form) {
  // Ends the recursion at nodes without children. Any other node is searched to its full depth, so
  // components inside nested frames are found too.
  if (!node.value("controls").isArray()) return;
  // Qt's JSON values are copies, so edits must be written back at each level: the control into the
  // array, then the array into its node. Without either step the new bag would be lost.
  QJsonArray arr = node.value("controls").toArray();
  for (qsizetype i = 0; i < arr.size(); ++i) {
    QJsonObject c = arr.at(i).toObject();
    if (c.value("type").toString() == "Component") {
      for (auto& hosted : form.internals().components) {
        if (hosted.name.compare(c.value("name").toString(), Qt::CaseInsensitive) != 0) continue;
        auto persist = hosted.object.As<com::IPersistPropertyBag>(com::IID_IPersistPropertyBag);
        // A component that cannot persist keeps whatever its entry in the design already holds.
        if (!persist) break;
        auto bag = com::PropertyBag::Create();
        if (HRESULT h = persist->Save(bag.get()); FAILED(h))
          throw Error(h, QStringLiteral("control \"%1\": could not save its properties").arg(hosted.name).toStdString());
        // Replaces the old bag, or adds one where the design had none.
        c.insert("bag", QJsonDocument::fromJson(bag->ToJson()).object());
        // The saved state now matches the component, so ChangedProperties starts again from empty.
        hosted.site->changed.clear();
      }
    }
    ReplaceBags(c, form);
    arr.replace(i, c);
  }
  node.insert("controls", arr);
}

}  // namespace

// Loads a whole form and remembers its design as the basis for SaveDesign. The design is stored
// after parsing, so malformed JSON leaves the previous one in place, but before it is applied, so
// a later error does not.
void LoadDesignData(Form& form, const QByteArray& json, const QString& fileName) {
  Loader loader(fileName, &form);
  const QJsonObject root = loader.parse(json);
  form.internals().design = QJsonDocument(root);
  form.internals().designFile = fileName;
  loader.loadForm(form, root);
}

// Adds controls to an existing container without touching the form's stored design, so controls
// loaded this way do not appear in what SaveDesign writes.
void LoadControlsDesignData(Container& target, const QByteArray& json, const QString& fileName) {
  Form* form = dynamic_cast<Form*>(&target) ? static_cast<Form*>(&target) : target.ParentForm();
  Loader loader(fileName, form);
  const QJsonObject root = loader.parse(json);
  // "name" is accepted but not read. "properties" is refused, because this path does not change
  // the target itself.
  for (auto it = root.begin(); it != root.end(); ++it)
    if (it.key() != "name" && it.key() != "controls")
      loader.fail(target.Name(), it.key(), QStringLiteral("unknown key"), E_INVALIDARG);
  loader.loadChildren(target, root, target.Name(), 0);
}

// The path is passed along with the bytes because relative picture names and error messages depend
// on it.
void Form::LoadDesign(const QString& path) { LoadDesignData(*this, ReadDesignFile(path), path); }

void LoadControlsDesign(Container& target, const QString& path) {
  LoadControlsDesignData(target, ReadDesignFile(path), path);
}

// Returns the stored design with the component bags refreshed. Everything else comes out as it was
// loaded: a Label moved at run time is still written at its design position.
QByteArray Form::SaveDesign() const {
  QJsonObject root = impl_->design.object();
  // The const_cast gives access to the list of components. Although the method is const, saving
  // clears their change marks.
  ReplaceBags(root, const_cast<Form&>(*this));
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

}  // namespace platform::forms
