// TPanel, TGroupBox and TTabSheet: windows that hold other controls, paint a plain
// background (a group box also its frame and caption) and pass their children's
// notifications up to the form.
#pragma once

#include <string>

#include "platform/win32/app/ChildWindow.h"

namespace quellox {

enum class ContainerKind { Panel, GroupBox, TabSheet };

class ContainerControl : public ChildWindow {
 public:
  explicit ContainerControl(ContainerKind kind) : kind_(kind) {}
  const wchar_t* KindName() const override;

  // font: the group box caption's; not owned.
  void Create(HWND parent, int id, RECT bounds, const std::wstring& text, COLORREF background, bool raisedBevel = false,
              HFONT font = nullptr, bool visible = true);

 protected:
  void PaintBackground(HDC dc, const RECT& client) override;
  void Paint(HDC dc, const RECT& client) override;
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  ContainerKind kind_;
  COLORREF background_ = 0;
  bool raisedBevel_ = false;
  HFONT font_ = nullptr;
};

}  // namespace quellox
