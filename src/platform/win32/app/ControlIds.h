// Control ids of the two windows, for the windows themselves and for test drivers.
// Every control is a real child window: find it with GetDlgItem(parent, id) or walk the
// children. Window classes: the main window "TFrmQuellox", the rule editor "TFrmNewItem";
// the program's own controls register a class named after the kind they stand for
// ("TImage", "TLabel", "TPanel", "TGroupBox", "TTabSheet", "TImgBtn", "TTextImageButton",
// "TbsSkinLinkLabel"); lists, the page control, edits, check boxes and push buttons are the
// common controls. A label's window text is its text; a button that shows only a picture
// and has a hint carries the hint (its name for screen readers); other pictures and the
// lists carry their control names.
#pragma once

namespace quellox {

namespace mainid {
enum : int {
  // On the main window.
  imgMain = 1000,
  imgLogo,
  lbl6,
  lblSoftVersion,
  ImgBtn1,
  imgbtnClose,
  imgMainIcon,
  imgBigTitle,
  Label1,
  imgGrid,
  imgNum4,
  imgNum3,
  imgNum2,
  imgNum1,
  img4,
  lbl1,
  btnStartOn,
  btnStartOff,
  Label5,
  btnAutoBlockOn,
  btnAutoBlockOff,
  img5,
  Label3,
  TextImageButton4,
  TextImageButton2,
  btnProtect,
  lbl4,
  TextImageButton1,
  Image1,
  lblCheckUpdate,
  lblwebsite,
  bsSkinLinkLabel2,
  pnl1,
  // On pnl1.
  pgcMain,
  img3,
  lblSettings,
  bsSkinLinkLabel1,
  // Pages of pgcMain (children of the page control), in tab order.
  tsMain,
  tsHistory,
  tsTellAd,
  tsAbout,
  // On tsMain.
  lvData,
  btnNewItem,
  btnDeleteItem,
  btnModifyItem,
  lblLink,
  // On tsHistory.
  lvBlockList,
  // On tsTellAd.
  img1,
  lbl3,
  lbl5,
  lbl2,
  // On tsAbout.
  Label2,
  lblAboutSoftVerCaption,
  lblAboutSoftUpdateCaption,
  lblAboutLibUpdateCaption,
  lblAboutSoftVer,
  lblAboutSoftUpdate,
  lblAboutLibUpdate,
  // Tray menu pm1.
  mniN1 = 1200,
  mniN3 = 1202,
};
}  // namespace mainid

namespace editorid {
enum : int {
  grp1 = 2000,
  // In grp1.
  lbl1,
  edtCaption,
  lbl4,
  lbl2,
  edtClass,
  lbl3,
  edtSize,
  chkMatchSize,
  chkForceTerminate,
  lbl6,
  edtProcName,
  chkMouseClk,
  lbl5,
  lbl7,
  edtOffsetX,
  Label2,
  edtOffsetY,
  btnTest,
  // On the dialog.
  btn1,
  Label1,
  pnl1,
  imgFocus,  // in pnl1
  lblX,
  lblY,
  btnUploadRule,
};
}  // namespace editorid

}  // namespace quellox
