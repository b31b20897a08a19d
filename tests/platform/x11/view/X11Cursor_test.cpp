// Cursors drawn from skin graphics become ARGB cursors at the editor's
// scale; system cursors stay font cursors. The real display's cursor is the
// real-window tests' part.
#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeX11.h"
#include "HeadlessEditor.h"
#include "OX_View/OX_Cursor.h"
#include "platform/cairo/OX_CairoGraphic.h"
#include "platform/x11/view/X11Window.h"

namespace x11_cursor_test {
namespace {

using velorin::test::FakeConnection;
using velorin::test::Screen;
using velorin::test::trueColor24;
using platform::x11::CursorImage;

// A 4 x 4 point graphic: the top half opaque green, the bottom half opaque
// red on the left and blue at half opacity on the right (premultiplied
// R,G,B,A bytes, as the framework keeps them).
std::unique_ptr<OX_CairoGraphic> twoColours() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            unsigned char* p = data + y * stride + x * 4;
            const unsigned char top[4] = {0, 255, 0, 255}, left[4] = {255, 0, 0, 255}, right[4] = {0, 0, 128, 128};
            const unsigned char* c = y < 2 ? top : x < 2 ? left : right;
            std::copy(c, c + 4, p);
        }
    cairo_surface_mark_dirty(surface);
    return std::make_unique<OX_CairoGraphic>(surface, "TwoColours");
}

uint32_t pixel(const CursorImage& image, int x, int y) { return image.argb[static_cast<size_t>(y) * image.width + x]; }

TEST(SkinCursor, IsDrawnAtTheScaleWithItsHotSpotAsPremultipliedARGB) {
    auto graphic = twoColours();
    std::unique_ptr<OX_Cursor> cursor(OX_Cursor::create("Skin.Pen", graphic.get(), vec2{3, 1}, vec2{0, 0}, false));
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        const CursorImage image = platform::x11::renderCursorImage(*cursor, scale);
        const int s = static_cast<int>(scale);
        ASSERT_EQ(image.width, 4 * s);
        ASSERT_EQ(image.height, 4 * s);
        EXPECT_EQ(image.hotX, 3 * s);
        EXPECT_EQ(image.hotY, 1 * s);
        // Inside each part (scaling blends the edges), the top row on top.
        EXPECT_EQ(pixel(image, s, s / 2), 0xff00ff00u);
        EXPECT_EQ(pixel(image, s / 2, 3 * s), 0xffff0000u);
        EXPECT_EQ(pixel(image, 3 * s - s / 2, 3 * s), 0x80000080u);
    }
    // An explicit size scales the graphic into it; the hot spot stays inside.
    std::unique_ptr<OX_Cursor> sized(OX_Cursor::create("Skin.Big", graphic.get(), vec2{50, 50}, vec2{8, 4}, true));
    const CursorImage big = platform::x11::renderCursorImage(*sized, 2.0f);
    EXPECT_EQ(big.width, 16);
    EXPECT_EQ(big.height, 8);
    EXPECT_EQ(big.hotX, 15);
    EXPECT_EQ(big.hotY, 7);
    EXPECT_EQ(pixel(big, 4, 1), 0xff00ff00u);
    EXPECT_EQ(pixel(big, 4, 6), 0xffff0000u);
    // No picture for a system cursor or one without a graphic.
    std::unique_ptr<OX_Cursor> system(OX_Cursor::initSystem(7));
    EXPECT_EQ(platform::x11::renderCursorImage(*system, 1.0f).width, 0);
    std::unique_ptr<OX_Cursor> bare(OX_Cursor::create("Skin.None", nullptr, vec2{0, 0}, vec2{0, 0}, false));
    EXPECT_EQ(platform::x11::renderCursorImage(*bare, 1.0f).width, 0);
}

TEST(SkinCursor, TheWindowMakesEachPictureOnceAndShowsFontCursorsForTheSystemOnes) {
    testing::internal::CaptureStderr();
    auto graphic = twoColours();
    Screen screen;
    HeadlessEditor editor(40, 30);
    editor.view->setBackingScale(2.0f);
    auto window = std::make_unique<OX_X11Window>(std::make_unique<FakeConnection>(screen, trueColor24()),
                                                 editor.view.get());
    ASSERT_TRUE(window->attach(77));
    std::unique_ptr<OX_Cursor> pen(OX_Cursor::create("Skin.Pen", graphic.get(), vec2{3, 1}, vec2{0, 0}, false));
    std::unique_ptr<OX_Cursor> hand(OX_Cursor::initSystem(7));
    window->apply(pen.get());
    window->apply(hand.get());
    window->apply(pen.get());
    ASSERT_EQ(screen.imageCursors.size(), 1u) << "made once";
    EXPECT_EQ(screen.imageCursors[0].width, 8);
    EXPECT_EQ(screen.imageCursorsShown, (std::vector<unsigned long>{5001, 5001}));
    EXPECT_EQ(screen.cursors, (std::vector<uint32_t>{platform::x11::fontCursorFor(7)}));
    // Another hot spot is another picture.
    pen->setHotSpot(vec2{0, 0});
    window->apply(hand.get());
    window->apply(pen.get());
    EXPECT_EQ(screen.imageCursors.size(), 2u);
    EXPECT_EQ(screen.imageCursors[1].hotX, 0);
    window.reset();
    testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace x11_cursor_test
