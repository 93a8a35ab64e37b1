/*
 * Turns table rows into windows and keeps one record a row in made_, which the later lookups,
 * event routing, tab order and page switching search in row order. Begin comes first, since it
 * sets the form, the default font and the tooltips; Make then runs once a row, parents before
 * children, and Finish settles what lies below what. The records point to the rows and to the
 * caller's list views without owning them, so both must outlive the set. The program's own
 * controls, fonts, pictures and icons are held here for as long as the windows may use them.
 */
#include "platform/win32/app/ControlTable.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/app/ContainerControl.h"
#include "platform/win32/app/Fonts.h"
#include "platform/win32/app/ImageControl.h"
#include "platform/win32/app/ImgBtnControl.h"
#include "platform/win32/app/LabelControl.h"
#include "platform/win32/app/LinkLabelControl.h"
#include "platform/win32/app/TextImageButtonControl.h"
#include "platform/win32/app/Window.h"
#include "ui/DragRules.h"

namespace quellox {

namespace {

// Turns a size into an exclusive right and bottom edge: At(10, 20, 30, 40) becomes {10, 20, 40,
// 60}.
RECT ToRect(const Bounds& box) { return RECT{box.X, box.Y, box.X + box.Width, box.Y + box.Height}; }

bool Has(const Look& look, LookFlag flag) { return (look.Flags & flag) != 0; }

// A control's window text, which is also what a screen reader says: its caption; a
// control that shows only a picture its hint, or the name its row gives. Pictures that
// only decorate and plain panels say nothing (a developer's name would be read out).
std::wstring WindowTextOf(const ControlSpec& spec) {
  switch (spec.Kind) {
    case ControlKind::PictureButton:
      // With a caption the button leaves the switch for its Text below. Without one it falls into
      // the List case, whose second test of Kind keeps the button's Text from counting there.
      if (Has(spec.Look, kCaption)) break;
      [[fallthrough]];
    case ControlKind::List:
      // A list with a caption is known by it.
      if (spec.Kind == ControlKind::List && spec.Look.Text) break;
      [[fallthrough]];
    case ControlKind::TitleButton:
    case ControlKind::GlyphButton:
    case ControlKind::Image:
    case ControlKind::Pages:
    case ControlKind::Panel:
      if (spec.Look.Hint) return spec.Look.Hint;
      return spec.Look.Name ? spec.Look.Name : L"";
    default:
      break;
  }
  return ToUtf16(spec.Look.Text ? spec.Look.Text : "");
}

}  // namespace

void ControlSet::Begin(HWND form, FontName defaultFont) {
  form_ = form;
  defaultFont_ = defaultFont;
  hints_.Create(form);
}

// Makes each font on first use and keeps it in fonts_, so controls share the handle and must not
// delete it.
HFONT ControlSet::Font(FontName name) {
  if (name == FontName::Default) name = defaultFont_;
  // Still Default when the window names no font either; the caller then gets nullptr, and
  // MakeCommon sends no WM_SETFONT.
  if (name == FontName::Default) return nullptr;
  auto& slot = fonts_[name];
  if (!slot) {
    switch (name) {
      case FontName::YaHei10Bold:
        slot = MakeFont(YaHeiOrFallback(), 10, kBold);
        break;
      case FontName::YaHei9:
        slot = MakeFont(YaHeiOrFallback(), 9);
        break;
      case FontName::YaHei9Bold:
        slot = MakeFont(YaHeiOrFallback(), 9, kBold);
        break;
      case FontName::YaHei9Link:
        slot = MakeFont(YaHeiOrFallback(), 9, kUnderline);
        break;
      case FontName::YaHei8Bold:
        slot = MakeFont(YaHeiOrFallback(), 8, kBold);
        break;
      case FontName::Tahoma8:
        slot = MakeFont(L"Tahoma", 8);
        break;
      case FontName::Tahoma8Bold:
        slot = MakeFont(L"Tahoma", 8, kBold);
        break;
      case FontName::Tahoma8Link:
        slot = MakeFont(L"Tahoma", 8, kUnderline);
        break;
      case FontName::Arial9:
        slot = MakeFont(L"Arial", 9);
        break;
      // Not reached, as Default has already returned above; it only completes the switch.
      case FontName::Default:
        break;
    }
  }
  return slot.Get();
}

// Controls that name the same picture share one object. An empty result is not remembered: the
// next call loads it again.
std::shared_ptr<const Picture> ControlSet::Png(const std::wstring& name) {
  auto& slot = pictures_[name];
  if (!slot) slot = Picture::FromPng(name);
  return slot;
}

// The record joins made_ only once the window exists, so a throw leaves no half-made row to be
// found. Adding it may move the older records, so a pointer from FindMade must not be kept across
// a call.
void ControlSet::Make(const ControlSpec& spec, std::function<void()> click, VirtualListView* list) {
  HWND parent = form_;
  if (spec.Parent != 0) {
    const Made* made = FindMade(spec.Parent);
    if (!made) throw std::logic_error("control " + ToUtf8(spec.Name) + " comes before its parent");
    parent = made->Hwnd;
  }
  Made made;
  made.Spec = &spec;
  // Fills in made.Object or made.List as well, and copies click into the program's own controls,
  // so it has to run before click is moved into the record below.
  made.Hwnd = MakeWindow(spec, parent, WindowTextOf(spec), click, made, list);
  // The create calls for the program's own controls are not told of this flag, so the style is
  // added afterwards; a common control already has it from MakeCommon.
  if (Has(spec.Look, kTabStop)) {
    ::SetWindowLongPtrW(made.Hwnd, GWL_STYLE, ::GetWindowLongPtrW(made.Hwnd, GWL_STYLE) | WS_TABSTOP);
  }
  if (spec.Look.Hint) hints_.Add(made.Hwnd, spec.Look.Hint);
  made.Click = std::move(click);
  made_.push_back(std::move(made));
}

// Own puts each object on the heap and keeps it in owned_, so the reference and made.Object stay
// valid while that vector grows. Looks and handlers are set before the create call. Kinds without
// a class of their own go to MakeCommon and leave Object null, which Command relies on.
HWND ControlSet::MakeWindow(const ControlSpec& spec, HWND parent, const std::wstring& text,
                            std::function<void()>& click, Made& made, VirtualListView* list) {
  const Look& look = spec.Look;
  const bool visible = !Has(look, kHidden);
  switch (spec.Kind) {
    case ControlKind::Image: {
      auto& image = Own<ImageControl>();
      image.Stretch = Has(look, kStretch);
      image.Proportional = Has(look, kProportional);
      image.Center = Has(look, kCenter);
      if (look.Picture) image.SetPicture(Png(look.Picture));
      image.CreateChild(parent, text, spec.Id, ToRect(spec.Box), visible ? WS_VISIBLE : 0);
      made.Object = &image;
      return image.Hwnd();
    }
    case ControlKind::Label: {
      auto& label = Own<LabelControl>();
      if (Has(look, kHandCursor)) label.SetCursor(::LoadCursorW(nullptr, IDC_HAND));
      if (click) label.OnClick = click;
      label.Create(parent, spec.Id, spec.Box.X, spec.Box.Y, text, Font(look.Font), look.Ink.Get(), spec.Box.Width,
                   spec.Box.Height);
      made.Object = &label;
      return label.Hwnd();
    }
    case ControlKind::LinkLabel: {
      auto& link = Own<LinkLabelControl>();
      if (click) link.OnClick = click;
      link.Create(parent, spec.Id, ToRect(spec.Box), text, Font(look.Font), look.Ink.Get(), look.ActiveInk.Get());
      made.Object = &link;
      return link.Hwnd();
    }
    case ControlKind::TitleButton: {
      // The row must name a picture here, because a std::wstring cannot be built from a null
      // pointer.
      const std::wstring name = look.Picture;
      auto& button = Own<ImgBtnControl>(
          ImgBtnLooks{Png(name + L"_NORMAL"), Png(name + L"_HOVER"), Png(name + L"_PRESSED"), nullptr});
      button.OnClick = click;
      button.Create(parent, spec.Id, spec.Box.X, spec.Box.Y, text, visible);
      made.Object = &button;
      return button.Hwnd();
    }
    case ControlKind::PictureButton: {
      const std::wstring name = look.Picture;
      auto& button = Own<TextImageButtonControl>(
          TextImageLooks{Png(name + L"_NORMAL"), Png(name + L"_HOVER"), Png(name + L"_PRESSED"),
                         look.Icon ? Png(name + L"_DISABLED") : nullptr, look.Icon ? Png(look.Icon) : nullptr});
      if (Has(look, kHandCursor)) button.SetCursor(::LoadCursorW(nullptr, IDC_HAND));
      button.OnClick = click;
      // A button without a caption draws no text, so it gets no font.
      button.Create(parent, spec.Id, ToRect(spec.Box), text, Has(look, kCaption), visible,
                    Has(look, kCaption) ? Font(look.Font) : nullptr, look.Ink.Get());
      made.Object = &button;
      return button.Hwnd();
    }
    case ControlKind::Panel:
    case ControlKind::GroupBox:
    case ControlKind::TabSheet: {
      const ContainerKind kind = spec.Kind == ControlKind::Panel      ? ContainerKind::Panel
                                 : spec.Kind == ControlKind::GroupBox ? ContainerKind::GroupBox
                                                                      : ContainerKind::TabSheet;
      RECT bounds = ToRect(spec.Box);
      bool shown = visible;
      if (kind == ContainerKind::TabSheet) {
        // A new tab on the page control; the page fills its display area and shows when selected.
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        // The structure wants a writable pointer, but inserting only reads the text and copies it.
        item.pszText = const_cast<wchar_t*>(text.c_str());
        // Inserting at the current count appends the tab, so tab numbers follow the order of the
        // sheet rows. ShowPageOf counts on that.
        const LRESULT count = ::SendMessageW(parent, TCM_GETITEMCOUNT, 0, 0);
        ::SendMessageW(parent, TCM_INSERTITEMW, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(&item));
        ::GetClientRect(parent, &bounds);
        ::SendMessageW(parent, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&bounds));
        // Every sheet starts hidden whatever its flags say; SelectPage or a click on a tab shows
        // one.
        shown = false;
      }
      auto& container = Own<ContainerControl>(kind);
      container.Create(parent, spec.Id, bounds, text, look.Back.Get(), Has(look, kRaised),
                       kind == ContainerKind::GroupBox ? Font(look.Font) : nullptr, shown);
      made.Object = &container;
      return container.Hwnd();
    }
    case ControlKind::List: {
      // The view comes from the caller, who keeps it; the record holds only a pointer, through
      // which Notify reaches it.
      if (!list) throw std::logic_error("list " + ToUtf8(spec.Name) + " has no rows");
      list->Create(parent, spec.Id, text.c_str(), ToRect(spec.Box), Font(look.Font), look.Columns,
                   Has(look, kMultiSelect));
      made.List = list;
      return list->Hwnd();
    }
    default:
      return MakeCommon(spec, parent, text);
  }
}

// Starts from a plain button class and lets each kind change the class, styles and size it needs.
// Glyph buttons, check boxes and push buttons keep the button class and differ in style alone.
HWND ControlSet::MakeCommon(const ControlSpec& spec, HWND parent, const std::wstring& text) {
  const Look& look = spec.Look;
  // Clipped by its siblings: a label that lies under a button must not paint over it.
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (Has(look, kHidden) ? 0 : WS_VISIBLE) |
                (Has(look, kDisabled) ? WS_DISABLED : 0) | (Has(look, kTabStop) ? WS_TABSTOP : 0);
  DWORD exStyle = 0;
  const wchar_t* className = WC_BUTTONW;
  RECT bounds = ToRect(spec.Box);
  switch (spec.Kind) {
    case ControlKind::Pages:
      className = WC_TABCONTROLW;
      // Keeps the page control from painting over the sheets that are its children.
      style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
      break;
    case ControlKind::GlyphButton:
      // BS_ICON makes the button draw its image; the window text stays for screen readers.
      style |= BS_PUSHBUTTON | BS_ICON | BS_FLAT;
      break;
    case ControlKind::Static: {
      className = WC_STATICW;
      // Without SS_NOPREFIX an ampersand in the text would turn into an underline under the next
      // letter.
      style |= SS_LEFT | SS_NOPREFIX;
      // Sized to the text in the control's font; one that starts empty is a line high, so
      // the text it gets later is not cut where the font is larger than at 96 DPI.
      SIZE extent{0, 13};
      {
        WindowDc dc(form_);
        SelectedObject font(dc.Get(), Font(look.Font));
        const std::wstring measured = text.empty() ? L"X" : text;
        ::GetTextExtentPoint32W(dc.Get(), measured.c_str(), static_cast<int>(measured.size()), &extent);
        // The X was measured for its height only.
        if (text.empty()) extent.cx = 0;
      }
      // A width in the row wins over the measured one, while the height is always measured: a row
      // 200 wide with text 90 by 15 gives 200 by 15.
      bounds = ToRect(At(spec.Box.X, spec.Box.Y, spec.Box.Width > 0 ? spec.Box.Width : static_cast<int>(extent.cx),
                         static_cast<int>(extent.cy)));
      break;
    }
    case ControlKind::Edit:
      className = WC_EDITW;
      // Without ES_AUTOHSCROLL the edit would take no more typing than fits its width.
      style |= ES_AUTOHSCROLL | (Has(look, kReadOnly) ? ES_READONLY : 0);
      exStyle = WS_EX_CLIENTEDGE;
      break;
    case ControlKind::CheckBox:
      style |= BS_AUTOCHECKBOX;
      break;
    case ControlKind::ListBox:
      className = WC_LISTBOXW;
      // Without LBS_NOINTEGRALHEIGHT the box would shrink to a whole number of lines and miss the
      // row's height.
      style |= LBS_NOINTEGRALHEIGHT | WS_VSCROLL;
      exStyle = WS_EX_CLIENTEDGE;
      break;
    default:
      style |= BS_PUSHBUTTON;
      break;
  }
  HWND control = CreateControl(exStyle, className, text, style, bounds, parent, spec.Id);
  if (spec.Kind == ControlKind::GlyphButton) {
    UniqueIcon glyph(
        static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), look.Picture, IMAGE_ICON, 16, 16, 0)));
    ::SendMessageW(control, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(glyph.Get()));
    // The button uses the icon without owning it, so it is kept here; destroyed at the end of this
    // block, it would leave the button with a dead handle.
    glyphs_.push_back(std::move(glyph));
  } else if (HFONT font = Font(look.Font)) {
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  if (Has(look, kChecked)) ::SendMessageW(control, BM_SETCHECK, BST_CHECKED, 0);
  return control;
}

// Walks the rows from last to first because each window sent to the bottom goes below those sent
// before it. With backdrops A and then B in the table, B is sent first and A ends lowest.
void ControlSet::Finish() {
  // A new control goes below its older siblings, so a backdrop made early would cover
  // those made after it.
  for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
    if (Has(made->Spec->Look, kBackdrop)) {
      ::SetWindowPos(made->Hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }
}

const ControlSet::Made* ControlSet::FindMade(int id) const {
  for (const Made& made : made_) {
    if (made.Spec->Id == id) return &made;
  }
  return nullptr;
}

const ControlSet::Made* ControlSet::FindMade(ViewName view) const {
  // Rows without a view hold kNoView themselves, so without this test the search would return the
  // first of them.
  if (view == kNoView) return nullptr;
  for (const Made& made : made_) {
    if (made.Spec->View == view) return &made;
  }
  return nullptr;
}

namespace {
// IsWindowVisible also fails when a parent is hidden, so controls on a page that is not showing
// drop out without a test of their own.
bool IsTabStop(HWND window) {
  return window && (::GetWindowLongPtrW(window, GWL_STYLE) & WS_TABSTOP) && ::IsWindowVisible(window) &&
         ::IsWindowEnabled(window);
}
}  // namespace

HWND ControlSet::NextTabStop(HWND from, bool backwards) const {
  // Gathered anew on each call, since controls are shown, hidden and enabled while the window
  // runs.
  std::vector<HWND> stops;
  for (const Made& made : made_) {
    if (IsTabStop(made.Hwnd)) stops.push_back(made.Hwnd);
  }
  if (stops.empty()) return nullptr;
  const auto at = std::find(stops.begin(), stops.end(), from);
  if (at == stops.end()) return backwards ? stops.back() : stops.front();
  const auto index = static_cast<std::size_t>(at - stops.begin());
  const std::size_t count = stops.size();
  // Adding count before subtracting keeps the unsigned index from going below zero: with 3 stops,
  // back from 0 is (0 + 3 - 1) % 3 = 2, and forward from 2 is 0.
  return stops[backwards ? (index + count - 1) % count : (index + 1) % count];
}

// Compares the places written in the rows, not those on the screen, so a window moved since still
// finds its twin. The tab stop is read from the row as well, because IsTabStop would turn down a
// hidden twin.
HWND ControlSet::TwinOf(HWND window) const {
  const Made* self = nullptr;
  for (const Made& made : made_) {
    if (made.Hwnd == window) self = &made;
  }
  if (!self) return nullptr;
  for (const Made& made : made_) {
    const ControlSpec& a = *self->Spec;
    const ControlSpec& b = *made.Spec;
    if (&made != self && b.Parent == a.Parent && b.Box.X == a.Box.X && b.Box.Y == a.Box.Y &&
        b.Box.Width == a.Box.Width && b.Box.Height == a.Box.Height && Has(b.Look, kTabStop)) {
      return made.Hwnd;
    }
  }
  return nullptr;
}

// IsChild accepts any depth, so a control in a group box on the page counts too.
HWND ControlSet::FirstTabStopIn(HWND container) const {
  for (const Made& made : made_) {
    if (::IsChild(container, made.Hwnd) && IsTabStop(made.Hwnd)) return made.Hwnd;
  }
  return nullptr;
}

HWND ControlSet::Find(int id) const {
  const Made* made = FindMade(id);
  return made ? made->Hwnd : nullptr;
}

HWND ControlSet::Find(ViewName view) const {
  const Made* made = FindMade(view);
  return made ? made->Hwnd : nullptr;
}

// A view without a row also answers Static, so the result does not prove that the control exists.
ControlKind ControlSet::KindOf(ViewName view) const {
  const Made* made = FindMade(view);
  return made ? made->Spec->Kind : ControlKind::Static;
}

bool ControlSet::Command(int id, int code) const {
  if (code != BN_CLICKED) return false;
  const Made* made = FindMade(id);
  // An own control has its copy of the handler from MakeWindow, so running the record's here as
  // well could handle one click twice.
  if (!made || made->Object || !made->Click) return false;
  made->Click();
  return true;
}

// The first record whose window sent the notification decides. Only a list is given result to fill
// in; a page change leaves it as it was.
bool ControlSet::Notify(const NMHDR& header, LRESULT& result) const {
  for (const Made& made : made_) {
    if (made.Hwnd != header.hwndFrom) continue;
    if (made.List) {
      if (!made.List->OnNotify(header, result)) return false;
      return true;
    }
    if (made.Spec->Kind == ControlKind::Pages && header.code == TCN_SELCHANGE) {
      // TCN_SELCHANGE arrives after the selection has moved, so this reads the new page.
      const int page = static_cast<int>(::SendMessageW(made.Hwnd, TCM_GETCURSEL, 0, 0));
      ShowPageOf(made, page);
      // Called after the sheets are switched, so the handler finds the new page already showing.
      if (OnPageShown) OnPageShown(page);
      return true;
    }
    return false;
  }
  return false;
}

void ControlSet::SelectPage(int index) const {
  for (const Made& made : made_) {
    if (made.Spec->Kind != ControlKind::Pages) continue;
    ::SendMessageW(made.Hwnd, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so the sheets are switched by hand. OnPageShown stays
    // silent, as it reports only the user's own changes.
    ShowPageOf(made, index);
    return;
  }
}

void ControlSet::ShowPageOf(const Made& pages, int index) const {
  int page = 0;
  for (const Made& made : made_) {
    if (made.Spec->Kind != ControlKind::TabSheet || made.Spec->Parent != pages.Spec->Id) continue;
    // Counts only the sheets of this page control. For index 1 the first sheet compares 0 and is
    // hidden, the second compares 1 and is shown. An index that fits no sheet hides them all and
    // leaves the page control's name unchanged.
    const bool shown = page++ == index;
    // The page control is named, for a screen reader, by the page it shows.
    if (shown) ::SetWindowTextW(pages.Hwnd, ToUtf16(made.Spec->Look.Text ? made.Spec->Look.Text : "").c_str());
    ::ShowWindow(made.Hwnd, shown ? SW_SHOW : SW_HIDE);
  }
}

// Reaches only the controls in owned_, so lists and common controls are left out, and a control
// made later is not covered until the next call. Switching off clears the mark on each of them
// whatever its kind.
void ControlSet::SetMovesForm(bool on) {
  for (const auto& control : owned_) {
    control->SetMovesForm(on && MovesFormOnMouseDown(ToUtf8(control->KindName()), control->HasClickHandler()));
  }
}

}  // namespace quellox
