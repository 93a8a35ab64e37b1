// The controls of a window as a table: one row a control, with its id, kind, name,
// place, look, the name the core knows it by and the core's handler for it. The window
// makes its controls from the rows, routes their events by id and finds them by id or by
// the core's name; the rows themselves are in MainControls.def and EditorControls.def.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/win32/adapters/WindowsApi.h"
#include "platform/win32/app/ChildWindow.h"
#include "platform/win32/app/GdiHandles.h"
#include "platform/win32/app/Hints.h"
#include "platform/win32/app/Picture.h"
#include "platform/win32/app/VirtualListView.h"
#include "ports/EditorView.h"
#include "ports/MainView.h"

namespace quellox {

enum class ControlKind {
  Image,          // TImage
  Label,          // TLabel: sizes itself to its text
  LinkLabel,      // TbsSkinLinkLabel
  TitleButton,    // TImgBtn: takes the size of its picture
  PictureButton,  // TTextImageButton
  Panel,          // TPanel
  GroupBox,       // TGroupBox
  Pages,          // the page control; its pages are the TabSheet rows on it, in order
  TabSheet,       // TTabSheet: fills the page control's display area
  List,           // a report list whose rows the core owns
  GlyphButton,    // a push button showing a small icon
  Static,         // the common controls of the dialogs; a static sizes itself to its text
  Edit,
  CheckBox,
  PushButton,
  ListBox,  // a few lines of text, one an item, that the keyboard reaches
};

enum class FontName {
  Default,
  YaHei10Bold,
  YaHei9,
  YaHei9Bold,
  YaHei9Link,
  YaHei8Bold,
  Tahoma8,
  Tahoma8Bold,
  Tahoma8Link,
  Arial9
};

struct Color {
  int System = -1;  // a system colour index, or -1 for Rgb
  COLORREF Rgb = 0;
  COLORREF Get() const { return System >= 0 ? ::GetSysColor(System) : Rgb; }
};
constexpr Color Rgb(int r, int g, int b) { return Color{-1, RGB(r, g, b)}; }
constexpr Color SystemColor(int index) { return Color{index, 0}; }

// Relative to the parent. A label's width and height are its wrap width and fixed height
// (0: as its text needs); a title button and a static size themselves when they are 0.
struct Bounds {
  int X = 0, Y = 0, Width = 0, Height = 0;
};
constexpr Bounds At(int x, int y, int width = 0, int height = 0) { return Bounds{x, y, width, height}; }

enum LookFlag : unsigned {
  kHidden = 1u << 0,
  kStretch = 1u << 1,       // the picture fills the control
  kProportional = 1u << 2,  // ... keeping its proportions
  kCenter = 1u << 3,        // ... centred
  kCaption = 1u << 4,       // a picture button that draws its text
  kHandCursor = 1u << 5,
  kBackdrop = 1u << 6,  // below all its siblings (the first such row lowest)
  kDisabled = 1u << 7,
  kChecked = 1u << 8,
  kReadOnly = 1u << 9,
  kTabStop = 1u << 10,
  kRaised = 1u << 11,       // a panel's raised bevel
  kMultiSelect = 1u << 12,  // a list whose user may select several rows
};

struct Look {
  const char* Text = nullptr;  // UTF-8: a caption, a label's text, an edit's first text
  FontName Font = FontName::Default;
  Color Ink{};
  Color ActiveInk{};  // a link's, while the pointer is over it
  Color Back{};       // a container's
  // An image's picture; a picture button's looks NAME_NORMAL, NAME_HOVER, NAME_PRESSED;
  // a glyph button's icon.
  const wchar_t* Picture = nullptr;
  // A picture button's small icon; such a button also has a NAME_DISABLED look.
  const wchar_t* Icon = nullptr;
  // The tooltip; a control that shows only a picture also takes it as its window text,
  // its name for screen readers.
  const wchar_t* Hint = nullptr;
  // The name a screen reader says for a control that has neither caption nor hint: the
  // caption of the label beside it, or what the control is.
  const wchar_t* Name = nullptr;
  std::span<const ListColumn> Columns{};
  unsigned Flags = 0;
};

// The name the core knows a control by: a MainControl, MainList, MainPage or
// EditorControl, or a counter digit's place.
struct ViewName {
  enum Type { None, Control, List, Page, Digit, Editor };
  Type Of = None;
  int Value = 0;
  friend bool operator==(const ViewName&, const ViewName&) = default;
};
constexpr ViewName kNoView{};
constexpr ViewName ViewOf(MainControl control) { return {ViewName::Control, static_cast<int>(control)}; }
constexpr ViewName ViewOf(MainList list) { return {ViewName::List, static_cast<int>(list)}; }
constexpr ViewName ViewOf(MainPage page) { return {ViewName::Page, static_cast<int>(page)}; }
constexpr ViewName ViewOf(EditorControl control) { return {ViewName::Editor, static_cast<int>(control)}; }
constexpr ViewName CounterDigit(int place) { return {ViewName::Digit, place}; }

struct ControlSpec {
  int Id;
  const wchar_t* Name;  // the developer's name
  int Parent;           // a row's id, or 0 for the window
  ControlKind Kind;
  Bounds Box;
  quellox::Look Look;
  ViewName View;
};

// One row: the control (ControlSpec) and the handler of App that a click (or a list's selection) runs;
// written flat, as {id, name, parent, kind, bounds, look, view, handler}.
template <typename App>
struct ControlRow {
  ControlSpec Spec;
  void (App::*Handler)();
};

// The controls of one window, made from its rows.
class ControlSet {
 public:
  ControlSet() = default;
  ControlSet(const ControlSet&) = delete;
  ControlSet& operator=(const ControlSet&) = delete;

  // form: the window; defaultFont: what the common controls and group boxes use when
  // their row names none.
  void Begin(HWND form, FontName defaultFont);
  // Makes one control under its parent row (made before it); click runs its handler. A
  // list row makes list, which the window keeps (its rows may be bound before it exists).
  // Throws with the reason when it cannot be made.
  void Make(const ControlSpec& spec, std::function<void()> click, VirtualListView* list = nullptr);
  // After the last row: backdrops go below their siblings.
  void Finish();

  HWND Find(int id) const;
  HWND Find(ViewName view) const;
  // The next (or previous) control that Tab reaches from from, in row order, among those
  // with a tab stop that are shown and enabled; it wraps round. From a control that is
  // none of them: the first (or last). nullptr when there is none.
  HWND NextTabStop(HWND from, bool backwards) const;
  // The control with a tab stop that lies at window's very place (a switch's other
  // state), shown or not; nullptr when there is none.
  HWND TwinOf(HWND window) const;
  // The first such control inside container (a page), or nullptr.
  HWND FirstTabStopIn(HWND container) const;
  // The program's own control behind a row (nullptr for a common control).
  template <typename T, typename Key>
  T* Object(Key idOrView) const {
    const Made* made = FindMade(idOrView);
    return made ? static_cast<T*>(made->Object) : nullptr;
  }
  ControlKind KindOf(ViewName view) const;

  // A click (BN_CLICKED) of a common control; false when the id has no handler here.
  bool Command(int id, int code) const;
  // Notifications of the lists and the page control; true when handled.
  bool Notify(const NMHDR& header, LRESULT& result) const;
  // Shows page index of the (only) page control.
  void SelectPage(int index) const;
  // The user brought page index to the front.
  std::function<void(int index)> OnPageShown;

  std::shared_ptr<const Picture> Png(const std::wstring& name);
  HFONT Font(FontName name);
  // The form base's drag switch: the form's plain pictures, labels and panels move it.
  void SetMovesForm(bool on);

 private:
  struct Made {
    const ControlSpec* Spec = nullptr;
    HWND Hwnd = nullptr;
    ChildWindow* Object = nullptr;
    VirtualListView* List = nullptr;
    std::function<void()> Click;
  };
  const Made* FindMade(int id) const;
  const Made* FindMade(ViewName view) const;
  HWND MakeWindow(const ControlSpec& spec, HWND parent, const std::wstring& text, std::function<void()>& click,
                  Made& made, VirtualListView* list);
  HWND MakeCommon(const ControlSpec& spec, HWND parent, const std::wstring& text);
  template <typename T, typename... Args>
  T& Own(Args&&... args) {
    auto control = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *control;
    owned_.push_back(std::move(control));
    return ref;
  }
  void ShowPageOf(const Made& pages, int index) const;

  HWND form_ = nullptr;
  FontName defaultFont_ = FontName::Default;
  std::vector<Made> made_;
  std::vector<std::unique_ptr<ChildWindow>> owned_;
  std::map<std::wstring, std::shared_ptr<const Picture>> pictures_;
  std::map<FontName, UniqueFont> fonts_;
  std::vector<UniqueIcon> glyphs_;
  Hints hints_;
};

}  // namespace quellox
