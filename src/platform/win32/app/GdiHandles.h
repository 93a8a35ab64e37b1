// Owners for GDI objects, icons, menus and COM pointers of the views.
#pragma once

#include <utility>

#include "platform/win32/adapters/Handles.h"
#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {

using UniqueBitmap = UniqueResource<CloseWith<HBITMAP, ::DeleteObject>>;
using UniqueFont = UniqueResource<CloseWith<HFONT, ::DeleteObject>>;
using UniqueBrush = UniqueResource<CloseWith<HBRUSH, ::DeleteObject>>;
using UniqueIcon = UniqueResource<CloseWith<HICON, ::DestroyIcon>>;
using UniqueMenu = UniqueResource<CloseWith<HMENU, ::DestroyMenu>>;
using UniqueMemoryDc = UniqueResource<CloseWith<HDC, ::DeleteDC>>;

// Selects a GDI object into a DC for one scope.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(::SelectObject(dc, object)) {}
  ~SelectedObject() { ::SelectObject(dc_, old_); }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// BeginPaint .. EndPaint for one scope.
class PaintScope {
 public:
  explicit PaintScope(HWND hwnd) : hwnd_(hwnd), dc_(::BeginPaint(hwnd, &paint_)) {}
  ~PaintScope() { ::EndPaint(hwnd_, &paint_); }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  HDC Dc() const { return dc_; }

 private:
  HWND hwnd_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

// GetDC .. ReleaseDC for one scope; a null window means the screen.
class WindowDc {
 public:
  explicit WindowDc(HWND hwnd) : hwnd_(hwnd), dc_(::GetDC(hwnd)) {}
  ~WindowDc() {
    if (dc_) ::ReleaseDC(hwnd_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC Get() const { return dc_; }

 private:
  HWND hwnd_;
  HDC dc_;
};

// A COM interface pointer, released once.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (ptr_) ptr_->Release();
  }
  T* operator->() const { return ptr_; }
  T* Get() const { return ptr_; }
  T** Put() {
    if (ptr_) ptr_->Release();
    ptr_ = nullptr;
    return &ptr_;
  }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};

}  // namespace quellox
