// Records the gdi-clipart and gdi-text fixtures with a real GDI (Wine's, or Windows'): each drawing goes
// into an EMF (CreateEnhMetaFile, a frame of 200 x 150 reference pixels) and into a WMF (CreateMetaFile,
// MM_ANISOTROPIC with a 200 x 150 window, written behind a placeable header at 96 units per inch), and each
// metafile is played back by GDI into a white 32-bit DIB, saved as <name>.bmp: the reference rendering.
//
//   x86_64-w64-mingw32-g++ -O1 -static -o gdi_record.exe gdi_record.cpp -lgdi32
//   WINEDEBUG=-all DISPLAY=<an X server> /usr/lib/wine/wine64 gdi_record.exe        (gdi-clipart.*)
//   WINEDEBUG=-all DISPLAY=<an X server> /usr/lib/wine/wine64 gdi_record.exe text   (gdi-text.*)
//   convert gdi-clipart.emf.bmp PNG24:gdi-clipart.emf.reference.png   (and the same for .wmf)
//
// Not part of the build: it needs a Windows cross compiler and a GDI to run on.
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <vector>

static const int W = 200, H = 150;

static void drawShapes(HDC dc, bool withText) {
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(dc, blue);
    SelectObject(dc, red);
    Rectangle(dc, 10, 10, 60, 50);
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 128, 0));
    SelectObject(dc, hatch);
    SetBkMode(dc, TRANSPARENT);
    Ellipse(dc, 70, 10, 130, 50);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 0));
    HBRUSH hatch2 = CreateHatchBrush(HS_HORIZONTAL, RGB(0, 0, 0));
    SelectObject(dc, hatch2);
    RoundRect(dc, 140, 10, 190, 50, 16, 16);
    SelectObject(dc, GetStockObject(NULL_PEN));
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    SelectObject(dc, green);
    Pie(dc, 10, 60, 60, 110, 60, 85, 35, 60);
    SelectObject(dc, blue);
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    SelectObject(dc, magenta);
    Chord(dc, 70, 60, 120, 110, 120, 85, 70, 85);
    HPEN wide = CreatePen(PS_SOLID, 5, RGB(255, 128, 0));
    SelectObject(dc, wide);
    Arc(dc, 130, 60, 190, 110, 190, 85, 130, 85);
    SelectObject(dc, blue);
    SelectObject(dc, GetStockObject(GRAY_BRUSH));
    POINT tri[] = {{10, 145}, {40, 115}, {70, 145}};
    Polygon(dc, tri, 3);
    SetPolyFillMode(dc, WINDING);
    POINT two[] = {{80, 115}, {110, 115}, {110, 145}, {80, 145},
                   {85, 120}, {105, 120}, {105, 140}, {85, 140}};
    INT counts[] = {4, 4};
    PolyPolygon(dc, two, counts, 2);
    HPEN dash = CreatePen(PS_DASH, 1, RGB(0, 0, 0));
    SelectObject(dc, dash);
    MoveToEx(dc, 120, 115, nullptr);
    LineTo(dc, 195, 115);
    SelectObject(dc, wide);
    POINT bez[] = {{120, 145}, {140, 120}, {170, 145}, {195, 125}};
    PolyBezier(dc, bez, 4);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    POINT line[] = {{120, 130}, {150, 140}, {195, 135}};
    Polyline(dc, line, 3);
    SaveDC(dc);
    IntersectClipRect(dc, 15, 15, 35, 35);
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, CreateSolidBrush(RGB(0, 255, 255)));
    Rectangle(dc, 0, 0, 200, 150);
    RestoreDC(dc, -1);
    // A 4 x 2 DIB stretched 5 times.
    struct {
        BITMAPINFOHEADER h;
        DWORD bits[8];
    } dib = {};
    dib.h.biSize = sizeof(BITMAPINFOHEADER);
    dib.h.biWidth = 4;
    dib.h.biHeight = 2;
    dib.h.biPlanes = 1;
    dib.h.biBitCount = 32;
    const DWORD px[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0x808080};
    memcpy(dib.bits, px, sizeof px);
    StretchDIBits(dc, 150, 60, 20, 10, 0, 0, 4, 2, dib.bits, reinterpret_cast<BITMAPINFO*>(&dib.h),
                  DIB_RGB_COLORS, SRCCOPY);
    if (withText) {
        HFONT font = CreateFontA(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
        SelectObject(dc, font);
        SetTextColor(dc, RGB(128, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        TextOutA(dc, 75, 25, "Text", 4);
    }
}

static void saveBmp(HDC dc, HBITMAP bitmap, void* bits, int w, int h, const char* name) {
    (void)dc;
    (void)bitmap;
    BITMAPFILEHEADER f = {};
    BITMAPINFOHEADER i = {};
    i.biSize = sizeof i;
    i.biWidth = w;
    i.biHeight = -h;
    i.biPlanes = 1;
    i.biBitCount = 32;
    f.bfType = 0x4D42;
    f.bfOffBits = sizeof f + sizeof i;
    f.bfSize = f.bfOffBits + w * h * 4;
    FILE* out = fopen(name, "wb");
    fwrite(&f, sizeof f, 1, out);
    fwrite(&i, sizeof i, 1, out);
    fwrite(bits, 4, w * h, out);
    fclose(out);
}

static HDC whiteCanvas(int w, int h, HBITMAP* bitmap, void** bits) {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    *bitmap = CreateDIBSection(mem, &info, DIB_RGB_COLORS, bits, nullptr, 0);
    SelectObject(mem, *bitmap);
    RECT all = {0, 0, w, h};
    FillRect(mem, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    return mem;
}

int main(int argc, char** argv) {
    const bool text = argc > 1 && strcmp(argv[1], "text") == 0;
    const char* stem = text ? "gdi-text" : "gdi-clipart";
    char name[64];
    HDC screen = GetDC(nullptr);
    // EMF: a frame of W x H reference pixels.
    const double mmX = double(GetDeviceCaps(screen, HORZSIZE)) / GetDeviceCaps(screen, HORZRES);
    const double mmY = double(GetDeviceCaps(screen, VERTSIZE)) / GetDeviceCaps(screen, VERTRES);
    RECT frame = {0, 0, LONG(W * mmX * 100), LONG(H * mmY * 100)};
    snprintf(name, sizeof name, "%s.emf", stem);
    HDC emfDc = CreateEnhMetaFileA(screen, name, &frame, nullptr);
    drawShapes(emfDc, text);
    HENHMETAFILE emf = CloseEnhMetaFile(emfDc);
    ENHMETAHEADER header;
    GetEnhMetaFileHeader(emf, sizeof header, &header);
    const int ew = int((header.rclFrame.right - header.rclFrame.left + 1) * double(header.szlDevice.cx) /
                           (header.szlMillimeters.cx * 100.0) +
                       0.5);
    const int eh = int((header.rclFrame.bottom - header.rclFrame.top + 1) * double(header.szlDevice.cy) /
                           (header.szlMillimeters.cy * 100.0) +
                       0.5);
    HBITMAP bitmap;
    void* bits;
    HDC mem = whiteCanvas(ew, eh, &bitmap, &bits);
    RECT target = {0, 0, ew, eh};
    PlayEnhMetaFile(mem, emf, &target);
    GdiFlush();
    snprintf(name, sizeof name, "%s.emf.bmp", stem);
    saveBmp(mem, bitmap, bits, ew, eh, name);
    printf("emf %d x %d (device %ld x %ld, mm %ld x %ld)\n", ew, eh, header.szlDevice.cx, header.szlDevice.cy,
           header.szlMillimeters.cx, header.szlMillimeters.cy);

    // WMF with a placeable header: 96 units per inch, a window of W x H.
    HDC wmfDc = CreateMetaFileA(nullptr);
    SetMapMode(wmfDc, MM_ANISOTROPIC);
    SetWindowOrgEx(wmfDc, 0, 0, nullptr);
    SetWindowExtEx(wmfDc, W, H, nullptr);
    drawShapes(wmfDc, text);
    HMETAFILE wmf = CloseMetaFile(wmfDc);
    const UINT size = GetMetaFileBitsEx(wmf, 0, nullptr);
    std::vector<char> data(size);
    GetMetaFileBitsEx(wmf, size, data.data());
    WORD placeable[11] = {0xCDD7, 0x9AC6, 0, 0, 0, W, H, 96, 0, 0, 0};
    WORD sum = 0;
    for (int i = 0; i < 10; ++i) {
        sum ^= placeable[i];
    }
    placeable[10] = sum;
    snprintf(name, sizeof name, "%s.wmf", stem);
    FILE* out = fopen(name, "wb");
    fwrite(placeable, 2, 11, out);
    fwrite(data.data(), 1, size, out);
    fclose(out);
    HDC mem2 = whiteCanvas(W, H, &bitmap, &bits);
    SetMapMode(mem2, MM_ANISOTROPIC);
    SetWindowExtEx(mem2, W, H, nullptr);
    SetViewportExtEx(mem2, W, H, nullptr);
    PlayMetaFile(mem2, wmf);
    GdiFlush();
    snprintf(name, sizeof name, "%s.wmf.bmp", stem);
    saveBmp(mem2, bitmap, bits, W, H, name);
    printf("wmf %d x %d, %u bytes\n", W, H, size);
    return 0;
}
