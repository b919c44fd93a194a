// The forms runtime: top-level forms and the standard controls in twips, their events with the
// runtime's change/click/capture rules, component controls hosted by class identity, forms built
// from design data, the screen, message boxes, instance detection and ending the program.
#pragma once

#include <platform/com.h>
#include <platform/gdi.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QEvent;
class QRect;
class QSize;
class QObject;
class QWidget;

namespace platform::forms {

using gdi::HWND;

// ---------------------------------------------------------------------------------------------
// Screen: twips per pixel, read from the screen's logical DPI at each use (15 at 96 dpi).
struct Screen {
  static float TwipsPerPixelX();
  static float TwipsPerPixelY();
  static float Width();    // twips
  static float Height();   // twips
};
// Twips to pixels: one rule for every piece, nearest whole pixel, halves to even.
int TwipsToPixelsX(double twips);
int TwipsToPixelsY(double twips);

// Mouse event arguments: Button is the set of pressed buttons (left 1, right 2, middle 4; for a
// press or release the button that changed), Shift the modifiers (shift 1, ctrl 2, alt 4), X and Y
// in twips of the piece that reports the event.
enum : std::int16_t { vbLeftButton = 1, vbRightButton = 2, vbMiddleButton = 4 };
using MouseHandler = std::function<void(std::int16_t Button, std::int16_t Shift, float X, float Y)>;
using EventHandler = std::function<void()>;

// Pointer shapes: 0 default arrow, 7 north-south, 9 west-east, 15 four-way move.
enum : std::int16_t { vbDefault = 0, vbSizeNS = 7, vbSizeWE = 9, vbSizeAll = 15 };

class Container;
class Form;

// ---------------------------------------------------------------------------------------------
// Base of every control. Positions are twips in the container's coordinates, held in single
// precision and read back as stored; the widget follows at once.
class Control {
 public:
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const QString& Name() const { return name_; }
  Container* Parent() const { return parent_; }
  Form* ParentForm() const;

  float Left() const { return left_; }
  float Top() const { return top_; }
  float Width() const { return width_; }
  float Height() const { return height_; }
  virtual void setLeft(float v);
  virtual void setTop(float v);
  virtual void setWidth(float v);
  virtual void setHeight(float v);
  void Move(float left, float top, float width, float height);

  bool Visible() const { return visible_; }
  virtual void setVisible(bool v);
  bool Enabled() const;
  void setEnabled(bool v);
  void setAccessibleName(const QString& name);
  void setTabIndex(int index);
  int TabIndex() const { return tabIndex_; }
  void SetFocus();

  // Mouse and click events of the piece. A pressed piece keeps receiving moves until release.
  MouseHandler MouseDown, MouseMove, MouseUp;
  EventHandler Click;

  // The window handle of the control's widget.
  HWND hWnd() const;
  // The platform's widget. Not for deliverables (they see no Qt widgets); for tests.
  QWidget* widget() const { return widget_; }

 protected:
  Control(Container* parent, const QString& name, QWidget* widget);
  // Puts the widget where the stored twips say (a top-level window: its outer rectangle).
  virtual void applyGeometry();
  // Stores twips without moving the widget: for a window that the user or the system moved.
  void storeGeometry(float left, float top, float width, float height);
  // Every event of the widget passes here first; true consumes it.
  virtual bool widgetEvent(QEvent* e);
  // The focus went from this control to another control of its window without this control's
  // widget being told (see focusArrived). A control that keeps its own focused state ends it here.
  virtual void focusTakenAway() {}
  // Whether mouse events of the widget stop here (windowless pieces) or go on to the widget too.
  bool consumeMouse_ = true;
  QWidget* widget_ = nullptr;

 private:
  friend class Container;
  friend class EventRelay;
  bool routeMouse(QEvent* e);
  void focusArrived();
  QString name_;
  Container* parent_ = nullptr;
  float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  int tabIndex_ = -1;
  QObject* relay_ = nullptr;
  bool pressed_ = false;        // a left press on this piece that may end in a Click
  bool afterDblClick_ = false;  // the release that ends a double click raises no second Click
};

// Anything that holds controls: a form, a frame, a picture surface, a component's surface.
class Container : public Control {
 public:
  // Child controls in creation order.
  const std::vector<std::unique_ptr<Control>>& Controls() const { return children_; }
  Control* Find(const QString& name) const;   // this container and below, case-insensitive
  template <class T>
  T* Get(const QString& name) const { return dynamic_cast<T*>(Find(name)); }
  template <class T, class... A>
  T* Add(const QString& name, A&&... args) {
    auto c = std::unique_ptr<T>(new T(this, name, std::forward<A>(args)...));
    T* raw = c.get();
    adopt(std::move(c));
    return raw;
  }
  // The widget children are placed in (a frame's inner area, say).
  virtual QWidget* childArea() const { return widget_; }

 protected:
  using Control::Control;
  void adopt(std::unique_ptr<Control> c);

 private:
  std::vector<std::unique_ptr<Control>> children_;
};

// ---------------------------------------------------------------------------------------------
// Standard controls

class Label : public Control {
 public:
  Label(Container* parent, const QString& name);
  QString Caption() const;
  void setCaption(const QString& s);
  void setForeColor(OLE_COLOR c);
  OLE_COLOR ForeColor() const;
  void setFont(const QString& family, double pointSize, int weight = 400, bool italic = false);
  QString FontName() const;
  double FontSize() const;
  int FontWeight() const;
  void setAlignment(int alignment);   // 0 left, 1 right, 2 centre
  // Transparent background unless set opaque.
  void setBackStyleOpaque(bool opaque);
  // The control this label stands beside and names: a screen reader reads the label as that
  // control's label. None (null) by default.
  void setLabelFor(Control* control);
};

// Change fires whenever the text changes, by typing or from code, and never when the same text
// is written, nor when typing leaves the text as it was (a character typed over itself).
// GotFocus when it receives the focus; Validate when the focus leaves it.
class TextBox : public Control {
 public:
  TextBox(Container* parent, const QString& name);
  QString Text() const;
  void setText(const QString& s);
  bool Locked() const;
  void setLocked(bool readOnly);
  void setForeColor(OLE_COLOR c);
  OLE_COLOR ForeColor() const;
  void setBackColor(OLE_COLOR c);
  OLE_COLOR BackColor() const;
  EventHandler Change, GotFocus, Validate;

 protected:
  bool widgetEvent(QEvent* e) override;
  void focusTakenAway() override;

 private:
  void userTyped(const QString& s);
  OLE_COLOR foreColor_ = 0x80000008;
  OLE_COLOR backColor_ = 0x80000005;
  bool focused_ = false;
  QString text_;   // the text before the edit in hand: what the last change left
};

// An editable box with a drop-down list. Change fires when the text changes by typing or from
// code, as in a text box; Click fires when an item is chosen from the list (and Change does not,
// for that choice).
class ComboBox : public Control {
 public:
  ComboBox(Container* parent, const QString& name);
  QString Text() const;
  void setText(const QString& s);
  void AddItem(const QString& s);
  int ListCount() const;
  QString List(int index) const;
  int ListIndex() const;
  // Chooses item `index` as a user's list choice would (raises Click).
  void setListIndex(int index);
  EventHandler Change, Click, GotFocus, Validate;

 protected:
  bool widgetEvent(QEvent* e) override;
  void focusTakenAway() override;

 private:
  void userTyped(const QString& s);
  void userChose(int index);
  void takeOutsideWrite();
  void syncCurrent();
  int listIndex_ = -1;
  bool focused_ = false;
  bool beenFocused_ = false;   // the first focus selects the whole text
  bool outsideWritePending_ = false;   // a text neither typed nor chosen, yet to be taken
  QString text_;   // the text before the edit in hand: what the last change left
};

// Setting Value to true selects it, clears the other buttons of its container (its group) and
// raises its Click; a user's click does the same.
class OptionButton : public Control {
 public:
  OptionButton(Container* parent, const QString& name);
  QString Caption() const;
  void setCaption(const QString& s);
  bool Value() const;
  void setValue(bool v);
  void setBackColor(OLE_COLOR c);
  void setForeColor(OLE_COLOR c);
  OLE_COLOR ForeColor() const;

 private:
  friend class OptionWidget;
  void select();
  // The option buttons of this one's group (the same container), this one too, in tab order.
  std::vector<OptionButton*> group() const;
  // The arrow keys: the next (or previous) button of the group, round at its ends, gets the focus
  // and is selected.
  void stepInGroup(bool forward);
  // Only the selected button of a group is a stop of the Tab key; the group's other buttons are
  // reached from it by the arrow keys. A group with no button selected keeps every button a stop.
  void updateTabStops();
};

class Frame : public Container {
 public:
  Frame(Container* parent, const QString& name);
  QString Caption() const;
  void setCaption(const QString& s);
  void setForeColor(OLE_COLOR c);
  void setBackColor(OLE_COLOR c);
  QWidget* childArea() const override;
  OLE_COLOR ForeColor() const;
};

// A filled rectangle; Top and Height read back as stored (single precision). It takes no mouse
// events: they go to what lies below it.
class Shape : public Control {
 public:
  Shape(Container* parent, const QString& name);
  void setFillColor(OLE_COLOR c);
  OLE_COLOR FillColor() const;
  void setBorderVisible(bool v);
};

// An image element showing one picture; when not stretched it takes the size of its picture.
class Image : public Control {
 public:
  Image(Container* parent, const QString& name);
  com::ComPtr<gdi::Picture> Picture() const;
  void setPicture(const com::ComPtr<gdi::Picture>& p);   // null clears
  bool Stretch() const;
  void setStretch(bool s);

 private:
  void fitToPicture();
  com::ComPtr<gdi::Picture> picture_;
  bool stretch_ = false;
};

// A picture surface: a child window with a retained image of its own size. Drawing goes into the
// image through hDC; Refresh presents it (repaints from the image); Cls clears it (refills with the
// background and draws the assigned picture at the top-left corner). Assigning a picture draws it
// at once. A size change keeps what is drawn where it still fits and shows at the next repaint.
class PictureBox : public Container {
 public:
  PictureBox(Container* parent, const QString& name);
  gdi::HDC hDC() const;
  void Refresh();
  void Cls();
  com::ComPtr<gdi::Picture> Picture() const;
  void setPicture(const com::ComPtr<gdi::Picture>& p);
  OLE_COLOR BackColor() const;
  void setBackColor(OLE_COLOR c);
  void setBorder(bool b);
  // Counts of presents and clears so far, for tests that check the order of a pass.
  int PresentCount() const;
  int ClearCount() const;
  ~PictureBox() override;

 protected:
  void applyGeometry() override;

 private:
  struct Data;
  std::unique_ptr<Data> d_;
};

// ---------------------------------------------------------------------------------------------
// Component controls

// A component's surface: a see-through area that hosts child pieces. Only its visible pieces take
// up room: a mask that is the union of its visible pieces lets everything else through to the
// host, its background and controls. One pointer setting applies over the surface and its pieces.
class UserControl : public Container {
 public:
  UserControl(Container* parent, const QString& name);
  std::int16_t MousePointer() const;
  void setMousePointer(std::int16_t shape);
  // Recomputes the see-through mask (the platform calls it when a piece moves, resizes, shows or
  // hides; exposed for completeness).
  void UpdateMask();
  // Events of the surface itself (outside its pieces).
  MouseHandler SurfaceMouseDown, SurfaceMouseMove, SurfaceMouseUp;
  EventHandler SurfaceClick;
  ~UserControl() override;

 private:
  friend class MaskWatcher;
  QObject* watcher_ = nullptr;
  std::int16_t pointer_ = 0;
  bool dying_ = false;
};

// What a form gives each component control it hosts.
struct IControlSite : com::IUnknown {
  virtual Container* ParentContainer() = 0;
  // The property-changed notice goes here.
  virtual com::IPropertyNotifySink* NotifySink() = 0;
  virtual QString ControlName() = 0;
};

// What a component control offers the form that hosts it (IID_IOleControl).
struct IControl : com::IUnknown {
  // Creates the control's surface in the site's container. Called once, before InitNew/Load.
  virtual HRESULT SetSite(IControlSite* site) = 0;
  virtual UserControl* Surface() = 0;
};

// ---------------------------------------------------------------------------------------------
// Forms

// A top-level window. Left, Top, Width, Height are the outer rectangle in twips; setting one moves
// or sizes the real window at once. The form is also a late-bound object (Dispatch()) with the
// properties Left, Top, Width, Height, ScaleWidth, ScaleHeight, WindowState, BackColor, Icon,
// hWnd, MousePointer, Caption and Visible, as components reach their host.
class Form : public Container {
 public:
  explicit Form(const QString& name);
  ~Form() override;

  // Builds the form from design data (a JSON resource or file; format in docs/design-data.md):
  // the form's properties, its controls, and each component control created by class identity
  // with its properties loaded from its bag. Bad design data throws Error naming the file, the
  // control and the property.
  void LoadDesign(const QString& path);
  // Asks every component control to save its properties and returns the design data again.
  QByteArray SaveDesign() const;

  // Load runs before the form is first shown; Activate when the form becomes the program's active
  // form (its first activation, and later ones coming from another form of the program, not from
  // another program). The mouse events of the form's own surface are Control's MouseDown,
  // MouseMove and MouseUp; over a child control they go to that control.
  EventHandler Load, Activate;
  // Events that hosted components raise, routed by control name and identifier.
  std::function<void(const QString& control, DISPID id, com::DispParams& args)> ComponentEvent;

  void Show();
  void Hide();
  // true shows (as Show), false hides.
  void setVisible(bool v) override;
  // Closes this form (it stays a C++ object until destroyed).
  void Unload();

  void setLeft(float v) override;
  void setTop(float v) override;
  void setWidth(float v) override;
  void setHeight(float v) override;
  float ScaleWidth() const;    // client area, twips
  float ScaleHeight() const;
  void setClientSize(float widthTwips, float heightTwips);

  std::int16_t WindowState() const;
  void setWindowState(std::int16_t state);   // 0 normal, 1 minimised, 2 maximised
  OLE_COLOR BackColor() const;
  void setBackColor(OLE_COLOR c);
  com::ComPtr<gdi::Picture> Icon() const;
  void setIcon(const com::ComPtr<gdi::Picture>& p);
  com::ComPtr<gdi::Picture> Picture() const;          // background, drawn unscaled at top-left
  void setPicture(const com::ComPtr<gdi::Picture>& p);
  std::int16_t MousePointer() const;
  void setMousePointer(std::int16_t shape);
  QString Caption() const;
  void setCaption(const QString& s);
  void setBorderless(bool b);
  void setShowInTaskbar(bool b);

  // The component control `name` as a late-bound object (null when there is none).
  com::ComPtr<com::IDispatch> Component(const QString& name) const;
  // The form itself as a late-bound object.
  com::ComPtr<com::IDispatch> Dispatch() const;
  // Identifiers of the properties that the component `name` reported as changed since it was
  // created or last saved, in the order reported.
  std::vector<DISPID> ChangedProperties(const QString& name) const;
  // The form behind a late-bound reference, or nullptr when it is no form.
  static Form* FromDispatch(com::IDispatch* d);

  // Every form that exists, in creation order.
  static std::vector<Form*> Forms();

  // The platform's own state of the form (an opaque type outside the platform).
  struct Impl;
  Impl& internals() const { return *impl_; }

 protected:
  void applyGeometry() override;
  bool widgetEvent(QEvent* e) override;

 private:
  void noteRequest(const QRect& before, const QSize& size);
  bool isLateReport(const QRect& g);
  void takeReported(const QRect& g);
  void settleWithWindowSystem();
  std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------------------------------------
// Message boxes. Returns the chosen button. Tests answer them through SetMsgBoxAnswerer.
enum MsgBoxStyle : int { vbOKOnly = 0, vbYesNo = 4 };
enum MsgBoxResult : int { vbOK = 1, vbYes = 6, vbNo = 7 };
MsgBoxResult MsgBox(const QString& text, int buttons, const QString& title);
// When set, MsgBox asks this instead of showing a box (tests, the session replay).
void SetMsgBoxAnswerer(std::function<MsgBoxResult(const QString& text, int buttons,
                                                  const QString& title)> answerer);

// ---------------------------------------------------------------------------------------------
// The application

struct App {
  // The program's title (the message boxes' default).
  static QString Title();
  static void setTitle(const QString& t);
  // Whether another instance of this program (by title) is running for this user: any copy that
  // has asked this and still runs, whatever its own answer was. A crashed instance leaves nothing
  // stale behind: the answer rests on a lock that the system drops when its holder dies. The first
  // call takes this copy's lock for good; each call answers for the moment it is made.
  static bool PrevInstance();
  // The lock file PrevInstance uses for the current title and user.
  static QString InstanceLockPath();
  // Runs the event loop until the program ends; returns the exit status. An error raised inside
  // an event handler is reported on standard error instead of ending the process.
  static int Run();
  // Unloads every form, ignoring errors, and ends the event loop (and the program) with `status`.
  static void End(int status = 0);
  // Adds a font that texts are drawn with, after the fonts added before it and ahead of the
  // default font: the characters the fonts before lack come from this one when it has them, then
  // from the default font when it is a font of this machine, from the system's fonts otherwise.
  // Controls made afterwards use it, and so do fonts set by family later (a label's). `data` is
  // not copied and must stay as long as the program (a font compiled in). Returns false, changing
  // nothing, when the data is not a font.
  static bool AddTextFont(const QByteArray& data);
};

// Builds a component's own pieces (or any container's children) from design data of the same
// format as a form's, without the form properties. Throws Error as Form::LoadDesign does.
void LoadControlsDesign(Container& target, const QString& path);
// The same two steps from design data already in memory; `fileName` only names it in errors.
void LoadDesignData(Form& form, const QByteArray& json, const QString& fileName);
void LoadControlsDesignData(Container& target, const QByteArray& json, const QString& fileName);

// Reports an error that escaped an event handler (standard error), as the event loop does.
void ReportHandlerError(const char* what);

// Call once at start, before any form: sets up the toolkit.
void Initialize(int& argc, char** argv);

// Ends the process with `status` once the program is done (its forms gone): flushes standard
// output and error and leaves without running exit handlers. The toolkit lives as long as the
// process, and its threads (the display reader, the accessibility bus) would otherwise still run
// while the exit handlers tear down the toolkit's global objects under them.
[[noreturn]] void EndProcess(int status);

}  // namespace platform::forms
