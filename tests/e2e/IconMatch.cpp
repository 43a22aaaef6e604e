#include "IconMatch.h"

#include <cstdint>
#include <vector>

namespace client {
namespace {

struct TScreenDcRelease {
  void operator()(HDC dc) const noexcept { ReleaseDC(nullptr, dc); }
};
using TScreenDc = std::unique_ptr<std::remove_pointer_t<HDC>, TScreenDcRelease>;

struct TMemoryDcDelete {
  void operator()(HDC dc) const noexcept { DeleteDC(dc); }
};
using TMemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, TMemoryDcDelete>;

struct TBitmapDelete {
  void operator()(HBITMAP bitmap) const noexcept { DeleteObject(bitmap); }
};
using TBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, TBitmapDelete>;

using TPixels = std::vector<std::uint32_t>;

// A 32-bit top-down bitmap selected into a memory DC, deselected again when it goes.
class TCanvas {
 public:
  TCanvas(HDC like, int width, int height) : FDc(CreateCompatibleDC(like)) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    FBitmap.reset(CreateDIBSection(FDc.get(), &info, DIB_RGB_COLORS, &FBits, nullptr, 0));
    if (FDc && FBitmap) FOld = SelectObject(FDc.get(), FBitmap.get());
    FCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  }
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;
  ~TCanvas() {
    if (FOld != nullptr) SelectObject(FDc.get(), FOld);
  }

  bool Ready() const { return FOld != nullptr && FBits != nullptr; }
  HDC Dc() const { return FDc.get(); }

  // The colours only: the unused top byte holds whatever the drawing left there.
  TPixels Pixels() const {
    GdiFlush();
    const auto* bits = static_cast<const std::uint32_t*>(FBits);
    TPixels pixels(bits, bits + FCount);
    for (auto& pixel : pixels) pixel &= 0xFFFFFFu;
    return pixels;
  }

 private:
  TMemoryDc FDc;
  TBitmap FBitmap;
  void* FBits = nullptr;
  HGDIOBJ FOld = nullptr;
  std::size_t FCount = 0;
};

TPixels OnScreen(const RECT& rect) {
  const TScreenDc screen(GetDC(nullptr));
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  TCanvas canvas(screen.get(), width, height);
  if (!screen || !canvas.Ready()) return {};
  BitBlt(canvas.Dc(), 0, 0, width, height, screen.get(), rect.left, rect.top, SRCCOPY);
  return canvas.Pixels();
}

// The system icon as a message box draws it: at the control's top left, on the face
// colour of a dialog.
TPixels Drawn(LPCWSTR icon, int width, int height) {
  const TScreenDc screen(GetDC(nullptr));
  TCanvas canvas(screen.get(), width, height);
  if (!screen || !canvas.Ready()) return {};
  RECT all{0, 0, width, height};
  FillRect(canvas.Dc(), &all, GetSysColorBrush(COLOR_3DFACE));
  // Shared system icons: not to be destroyed.
  DrawIcon(canvas.Dc(), 0, 0, LoadIconW(nullptr, icon));
  return canvas.Pixels();
}

}  // namespace

std::string ShownIcon(HWND iconControl) {
  RECT rect{};
  if (iconControl == nullptr || !GetWindowRect(iconControl, &rect)) return "other";
  const TPixels shown = OnScreen(rect);
  const struct {
    LPCWSTR Icon;
    const char* Name;
  } candidates[] = {
      {IDI_ERROR, "error"},
      {IDI_INFORMATION, "information"},
      {IDI_WARNING, "warning"},
      {IDI_QUESTION, "question"},
  };
  for (const auto& candidate : candidates) {
    const TPixels drawn = Drawn(candidate.Icon, rect.right - rect.left, rect.bottom - rect.top);
    if (!shown.empty() && drawn == shown) return candidate.Name;
  }
  return "other";
}

}  // namespace client
