#pragma once

// The fixed description from which the platform builds the one window: its
// caption, geometry, controls and the pictures its image holders carry.
// Lengths are in twips (15 to the pixel) unless a name says pixels.

#include <array>
#include <cstdint>
#include <string_view>

namespace torvelin::layout {

inline constexpr int kTwipsPerPixel = 15;

constexpr int pixels(int twips) { return twips / kTwipsPerPixel; }

// Shown in the title bar exactly as it stands; the runs of spaces set the four
// texts apart along the bar.
inline constexpr std::string_view kCaption =
    "                          Torvelin     Connecting-Rod-Blade-Valve                                                          Use: mouse , . /     ESC to Quit";
static_assert(kCaption.size() == 155);

// Window: fixed frame, not resizable.
inline constexpr int kClientWidth = 14970;   // twips (998 px)
inline constexpr int kClientHeight = 8220;   // twips (548 px)

struct Rgb {
  int red, green, blue;
};
// The window's own colour; the display area covers it, so it never shows.
inline constexpr Rgb kWindowColour{3, 0, 67};

// Display area `Picture1`: covers the client area and reaches past its right
// and bottom edges, where the client area cuts it off.
inline constexpr int kDisplayLeft = 0;        // twips
inline constexpr int kDisplayTop = 0;         // twips
inline constexpr int kDisplayWidth = 15255;   // twips (1017 px)
inline constexpr int kDisplayHeight = 11175;  // twips (745 px)
inline constexpr int kDisplayBorder = 0;      // px; no border, so pictures start at the corner

// The display area's user scale, spanning its inner area; pointer positions
// reach the handlers in these units.
inline constexpr float kScaleLeft = 0.0f;         // user-scale units
inline constexpr float kScaleTop = 0.0f;          // user-scale units
inline constexpr float kScaleWidth = 14.955003f;  // user-scale units across the inner area
inline constexpr float kScaleHeight = 14.925012f; // user-scale units down the inner area

// Timer `Timer1`: enabled from the moment the window is built.
inline constexpr std::int32_t kTimerInterval = 500;  // ms

// Image holders `Image1(0)` to `Image1(24)`: holder i carries picture i.
inline constexpr int kHolderCount = 25;
inline constexpr std::array<std::string_view, kHolderCount> kHolderPictures = {
    ":/frames/wordmark.bmp",
    ":/frames/frame01.jpg",
    ":/frames/frame02.jpg",
    ":/frames/frame03.jpg",
    ":/frames/frame04.jpg",
    ":/frames/frame05.jpg",
    ":/frames/frame06.jpg",
    ":/frames/frame07.jpg",
    ":/frames/frame08.jpg",
    ":/frames/frame09.jpg",
    ":/frames/frame10.jpg",
    ":/frames/frame11.jpg",
    ":/frames/frame12.jpg",
    ":/frames/frame13.jpg",
    ":/frames/frame14.jpg",
    ":/frames/frame15.jpg",
    ":/frames/frame16.jpg",
    ":/frames/frame17.jpg",
    ":/frames/frame18.jpg",
    ":/frames/frame19.jpg",
    ":/frames/frame20.jpg",
    ":/frames/frame21.jpg",
    ":/frames/frame22.jpg",
    ":/frames/frame23.jpg",
    ":/frames/frame24.jpg"};

inline constexpr int kWordMarkWidth = 3345;  // twips (223 px)
inline constexpr int kWordMarkHeight = 945;  // twips (63 px)
inline constexpr int kFrameWidth = 15000;    // twips (1000 px)
inline constexpr int kFrameHeight = 8250;    // twips (550 px)

inline constexpr std::string_view kIcon = ":/icon/torvelin2.ico";

}  // namespace torvelin::layout
