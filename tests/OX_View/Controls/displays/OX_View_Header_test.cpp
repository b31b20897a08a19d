// The header: open and closed heights with its child, the triangle's hit
// square, the listener, delegates, truncation and its script lines.
#include <gtest/gtest.h>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/displays/OX_View_Header.h"
#include "OX_View/graphics/OX_Colour.h"

using namespace controltest;

namespace {

// Counts the calls, so a test can tell one notice from two for the same change.
struct Listener : OX_EnflateListener {
    void enflateStateChanged(OX_View_Header*) override { ++calls; }
    int calls = 0;
};

// Records the keys it is handed and reports each as handled.
struct Keys : OX_View_KeyDelegate {
    bool keyDelegate_handleKey(OX_ViewControl*, int32_t key, uint32_t) override {
        keys.push_back(key);
        return true;
    }
    std::vector<int32_t> keys;
};

// A header at (10, 10), 120 wide, with a 100-high child.
struct HeaderBench : Bench {
    // The child starts at (0, 0) and 50 wide, unlike where the header will put it, so a test can
    // see that the header moved and widened it. The listener is a member, which gives every bench
    // a count of its own.
    HeaderBench() : Bench(200, 160) {
        header = add<OX_View_Header>(OX_Rect{10, 10, 120, 16}, "Section");
        child = new viewtest::TestControl(&vm, OX_Rect{0, 0, 50, 100});
        header->addSubControl(child, OX_ViewControl::kAllLayers, false);
        header->enflateListener = &listener;
    }
    OX_View_Header* header = nullptr;
    viewtest::TestControl* child = nullptr;
    Listener listener;
};

}  // namespace

TEST(Header, HeightFollowsTheOpenStateAndTheChild) {
    Quiet quiet;
    HeaderBench b;
    b.header->updateHeight();
    // 16 for the header and 100 for the child make 116. The child is placed straight below, at y
    // 10 + 16 = 26, takes the header's width of 120 and keeps its own height.
    EXPECT_FLOAT_EQ(b.header->getRect()->h, 116.0f);
    const OX_Rect& c = *b.child->getRect();
    EXPECT_EQ((std::vector<float>{c.x, c.y, c.w, c.h}), (std::vector<float>{10, 26, 120, 100}));
    // Passing true gives the closed state, as the height of 16 below shows. The second call
    // changes nothing and must not notify the listener again.
    b.header->setOpen(true);
    b.header->setOpen(true);
    EXPECT_EQ(b.listener.calls, 1) << "told once";
    b.header->updateHeight();
    EXPECT_FLOAT_EQ(b.header->getRect()->h, 16.0f);
}

TEST(Header, TheTriangleSquareToggles) {
    Quiet quiet;
    // The hit square is as wide as the header is high, 16 pixels, with its edges included. On the
    // left it covers x 10 to 26, so 27 misses; on the right it starts at 130 - 16 = 114, so 113
    // misses.
    struct Case {
        const char* position;
        float x;
        bool toggles;
    } cases[] = {
        {"none", 12, false}, {"left", 10, true}, {"left", 26, true}, {"left", 27, false},
        {"right", 114, true}, {"right", 113, false},
    };
    for (const Case& c : cases) {
        HeaderBench b;
        b.header->setProperty("triangle position", 0, c.position);
        const vec2 at{c.x, 12};
        // The press goes straight to the header, so only its own hit test decides, not the root's
        // search for a control.
        b.header->mouseDown(&at, 0);
        EXPECT_EQ(b.header->isCollapsed(), c.toggles) << c.position << " " << c.x;
        EXPECT_EQ(b.listener.calls, c.toggles ? 1 : 0);
    }
}

TEST(Header, KeysGoToTheDelegateOutsideEditMode) {
    Quiet quiet;
    HeaderBench b;
    Keys keys;
    b.header->keyDelegate = &keys;
    EXPECT_TRUE(b.header->acceptsKeyValueControl());
    // The result is false although the delegate answered true: the delegate's answer is not passed
    // on.
    EXPECT_FALSE(b.header->handleKeyEvent('+', 0));
    EXPECT_EQ(keys.keys, std::vector<int32_t>{'+'});
    b.header->setEditMode(true);
    // In edit mode the header handles the key itself and the delegate's list stays at one entry.
    EXPECT_TRUE(b.header->handleKeyEvent('+', 0));
    EXPECT_EQ(keys.keys.size(), 1u);
}

TEST(Header, TitleTruncationAndScriptLines) {
    Quiet quiet;
    HeaderBench b;
    b.header->setText("A rather long section title");
    TextContext c;
    b.header->draw(&c);
    ASSERT_EQ(c.drawn.size(), 1u);
    // Truncation on the left cuts the start of the title, so the dots come first and the last
    // letter, the "e" of "title", is kept.
    EXPECT_EQ(c.drawn[0].text.substr(0, 3), "...");
    EXPECT_EQ(c.drawn[0].text.back(), 'e');

    // Truncation kept at its initial "left" writes nothing; "none" reads back.
    std::string text = b.writePanel();
    EXPECT_EQ(text.find("text truncation"), std::string::npos) << text;
    EXPECT_EQ(text.find("labeltext"), std::string::npos) << "a title set by code is the owner's";
    // A property is written only when it differs from what the header starts with, so "none" now
    // appears. In the same way "labeltext" is written once the title comes from the property and
    // not from setText().
    b.header->setProperty("text truncation", 0, "none");
    b.header->setProperty("labeltext", 0, "Filter");
    text = b.writePanel();
    EXPECT_NE(text.find("name='text truncation' id='0' value='none'"), std::string::npos) << text;
    EXPECT_NE(text.find("name='labeltext' id='0' value='Filter'"), std::string::npos);
    // The script is read into an empty panel and written again. Equal text shows that reading and
    // writing lose nothing.
    Bench again;
    again.vm.readScriptText(text.c_str(), 1, nullptr);
    for (OX_ViewControl* ctl = again.root->getFirstChildControl(); ctl; ctl = ctl->getNextControl())
        ctl->setEditMode(true);
    EXPECT_EQ(again.writePanel(), text);
}

namespace {

// A triangle pointing down (open) or right (closed), inset in its square.
class TriangleGraphic : public OX_Graphic {
public:
    // The field and the parameter share a name; the initialiser copies the parameter into the
    // field that draw() reads.
    TriangleGraphic(OX_ViewMan* vm, const char* graphicName, bool down) : OX_Graphic(vm, 0), down(down) {
        setName(graphicName);
    }
    void draw(OX_Context* context, OX_Rect r, int32_t, int32_t, float, float, float) override {
        context->setColourComponents(0xe0e0e0ffu);
        // Only the width sets the size, so the area is taken to be square. A 16-pixel square gives
        // a triangle with sides of 8 and a margin of 4 all round.
        const float x = r.x + 4, y = r.y + 4, s = r.w - 8;
        std::vector<vec2> path = down ? std::vector<vec2>{{x, y}, {x + s, y}, {x + s / 2, y + s}}
                                      : std::vector<vec2>{{x, y}, {x + s, y + s / 2}, {x, y + s}};
        context->fillPath(path);
    }
    bool down;
};

}  // namespace

// Draws an open and a closed section side by side, checks their heights as numbers and then
// compares the picture.
TEST(Header, OpenAndClosedSections) {
    Quiet quiet;
    Bench b(160, 100);
    b.root->setColour(b.vm.findColour("grey20"), 0);
    auto* bar = new OX_Colour(&b.vm, "Bar", 0x3c4450ffu);
    auto* line = new OX_Colour(&b.vm, "Rule", 0xff8800ffu);
    auto* body = new OX_Colour(&b.vm, "Body", 0x2a3038ffu);
    b.vm.addColour(bar);
    b.vm.addColour(line);
    b.vm.addColour(body);
    auto* open = new TriangleGraphic(&b.vm, "Open", true);
    auto* closed = new TriangleGraphic(&b.vm, "Closed", false);
    b.vm.addGraphic(open);
    b.vm.addGraphic(closed);
    OX_View_Header* headers[2];
    for (int i = 0; i < 2; ++i) {
        // The two headers start at x 10 and 85 and are 65 wide, which leaves 10 pixels between
        // them.
        auto* h = b.add<OX_View_Header>(OX_Rect{10.0f + 75.0f * i, 10, 65, 16});
        h->setColour(bar, 0);
        h->setColour(line, 5);
        // Graphic 2 is drawn for the open state and graphic 3 for the closed one.
        h->setGraphic(open, 2);
        h->setGraphic(closed, 3);
        h->setProperty("triangle position", 0, "left");
        auto* content = new viewtest::TestControl(&b.vm, OX_Rect{0, 0, 65, 60});
        content->setColour(body, 0);
        h->addSubControl(content, OX_ViewControl::kAllLayers, false);
        content->setEditMode(false);
        content->setShown(true, OX_ViewControl::kAllLayers, false);
        headers[i] = h;
    }
    headers[1]->setOpen(true);
    // The closed section hides its content, as its pane would.
    headers[1]->getFirstChildControl()->setShown(false, OX_ViewControl::kAllLayers, false);
    // The heights are worked out only after the second header is closed and its content hidden: 16
    // + 60 = 76 for the open one, 16 for the other.
    for (OX_View_Header* h : headers) h->updateHeight();
    EXPECT_FLOAT_EQ(headers[0]->getRect()->h, 76.0f);
    EXPECT_FLOAT_EQ(headers[1]->getRect()->h, 16.0f);
    EXPECT_TRUE(b.golden("headers.png"));
}
