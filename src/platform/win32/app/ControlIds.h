// Control ids of the two windows, for the windows themselves and for test drivers: one
// id a row of the windows' control tables (MainControls.def, EditorControls.def), in
// row order. Every control is a real child window: find it with GetDlgItem(parent, id)
// or walk the children. Window classes: the main window "TFrmQuellox", the rule editor
// "TFrmNewItem"; the program's own controls register a class named after the kind they
// stand for ("TImage", "TLabel", "TPanel", "TGroupBox", "TTabSheet", "TImgBtn",
// "TTextImageButton", "TbsSkinLinkLabel"); lists, the page control, edits, check boxes
// and push buttons are the common controls. A window text is also the name a screen
// reader says: a label's is its text; a control without a caption carries its hint or
// the name its row gives; pictures that only decorate and plain panels carry none.
#pragma once

namespace quellox {

#define QUELLOX_CONTROL(name, ...) name,

namespace mainid {
inline constexpr int Form = 0;  // the window itself, as a row's parent
enum : int {
  kBeforeFirst = 999,
#include "platform/win32/app/MainControls.def"
};
}  // namespace mainid

namespace editorid {
inline constexpr int Form = 0;
enum : int {
  kBeforeFirst = 1999,
#include "platform/win32/app/EditorControls.def"
};
}  // namespace editorid

#undef QUELLOX_CONTROL

}  // namespace quellox
