// The generic EQ's band shapes read from the frames of a vector graphic:
// the editor start installs the reader, SVG frames become curves, other
// frames are skipped with a log line.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "OX_View/Controls/eq/OX_View_GenericEQ_View.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "skin/OX_View_SVG.h"
#include "spline/editor/UNO_EditorControls.h"

namespace {

class PlainFrame : public OX_Graphic {
public:
    explicit PlainFrame(const char* frameName) : OX_Graphic(nullptr, 0) { setName(frameName); }
    void draw(OX_Context*, OX_Rect, int32_t, int32_t, float, float, float) override {}
};

OX_View_SVG* peakSvg(const char* frameName, int peakX) {
    const std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><path d=\"M0 80 L" +
                             std::to_string(peakX) + " 10 L100 80\"/></svg>";
    auto* svg = new OX_View_SVG(text);
    svg->setName(frameName);
    return svg;
}

}  // namespace

TEST(EQFrames, VectorFramesBecomeBandShapes) {
    ::testing::internal::CaptureStderr();
    UNO_EditorControls::registerControlClasses();
    EXPECT_EQ(OX_View_GenericEQ_View::getFrameReader(), &UNO_EditorControls::readEQFrame);

    OX_ViewMan vm;
    auto multi = std::make_unique<OX_MultiFrameGraphic>(nullptr, 0);
    multi->setName("Peaking");
    multi->addChild(peakSvg("f0", 40));
    multi->addChild(new PlainFrame("f1"));
    multi->addChild(peakSvg("f2", 60));
    ASSERT_EQ(multi->getFrameCount(), 3);
    {
        OX_View_GenericEQ_View eq(&vm, OX_Rect{0, 0, 221, 117});
        eq.setGraphic(multi.get(), OX_View_GenericEQ_View::kPeaking);
        eq.loadBandShapes();
        const auto& store = eq.getShapeStore(OX_View_GenericEQ_View::kPeaking);
        ASSERT_EQ(store.frames.size(), 2u);
        // Read with y up: the peak stands above the edges.
        EXPECT_GT(store.peakLevel[0], store.edgeLevel[0]);
        // Each frame got its edge points half its width out on both sides.
        EXPECT_EQ(store.frames[0].pointsInUse(), 5);
        EXPECT_TRUE(eq.makeSpline(1, false));  // band 2 of the six-band fallback is a peak
        eq.setGraphic(nullptr, OX_View_GenericEQ_View::kPeaking);
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("not a SVG: Peaking frame 1"), std::string::npos) << log;
}
