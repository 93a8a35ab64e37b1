/*
 * Picks a face able to show Chinese by asking GDI which of a fixed list is installed, and turns a
 * face and point size into a font handle that owns itself. The face is looked up once per process
 * and then reused.
 */
#include "platform/win32/app/Fonts.h"

#include <cwchar>

namespace quellox {

namespace {

int CALLBACK FoundFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  // Zero ends the enumeration, as one match already proves the face is there.
  return 0;
}

bool FaceInstalled(const wchar_t* face) {
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  // Copies at most 31 characters; the zeroed query supplies the terminator.
  std::wcsncpy(query.lfFaceName, face, LF_FACESIZE - 1);
  bool found = false;
  WindowDc screen(nullptr);
  ::EnumFontFamiliesExW(screen.Get(), &query, FoundFace, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

}  // namespace

std::wstring YaHeiOrFallback() {
  static const std::wstring face = [] {
    for (const wchar_t* candidate :
         {L"微软雅黑", L"Microsoft YaHei", L"WenQuanYi Micro Hei", L"Noto Sans CJK SC", L"SimSun", L"宋体"}) {
      if (FaceInstalled(candidate)) return std::wstring(candidate);
    }
    // Substitution by the system may still find a CJK face for this name.
    return std::wstring(L"Microsoft YaHei");
  }();
  return face;
}

UniqueFont MakeFont(const std::wstring& face, int points, unsigned style) {
  // A negative height means character height, not cell height: 9 points at 96 dpi give -(9 * 96 /
  // 72) = -12.
  const int height = -::MulDiv(points, ::GetDeviceCaps(WindowDc(nullptr).Get(), LOGPIXELSY), 72);
  return UniqueFont(::CreateFontW(height, 0, 0, 0, (style & kBold) ? FW_BOLD : FW_NORMAL, FALSE,
                                  (style & kUnderline) ? TRUE : FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
}

}  // namespace quellox
