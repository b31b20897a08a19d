// The palette's entry model, clients, satellites, layout, animation, drawing
// and script lines. Mouse, keys and menus are in OX_View_PaletteInteraction.cpp.
#include "OX_View/Controls/skinedit/OX_View_Palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/std/OX_STD.h"

// Lays out, animates and draws a palette of entries supplied by client objects, and reads and
// writes its script lines. The client in slot 0 supplies the entries; items holds raw pointers to
// them, with the palette's own group headings in front, so the pointers must be dropped before
// that client or its list goes. layoutEntries gives entries target positions, timer moves and
// fades them there, and draw paints the current positions, laying out first when something is out
// of date. Customisations from script lines wait in records by entry id until a layout applies
// them. A satellite is a client that shows copies of one group in a second palette.
const char OX_View_Palette::kTypeName[] = "Palette";

namespace {

// The position of a word is its stored value, so "Default" is 0 and "Three" is 3. Script lines
// carry the words, so reordering a table changes what saved lines mean.
const char* const kDimensionWords[] = {"Default", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight"};
const char* const kShowLabelWords[] = {"Default", "Top", "Middle", "Bottom"};
const char* const kValueAlignWords[] = {"Default", "Left", "Center", "Right"};

// Returns the index of an exact, case-sensitive match, or -1 for null or an unknown word. Callers
// test for >= 0 because 0 is a real value, "Default".
template <size_t N>
int32_t parseWord(const char* const (&words)[N], const char* text) {
    if (!text) return -1;
    for (size_t i = 0; i < N; ++i)
        if (std::strcmp(words[i], text) == 0) return static_cast<int32_t>(i);
    return -1;
}

// The inverse of parseWord. A value outside the table gives an empty string, so the result can go
// straight into a format string.
template <size_t N>
const char* wordOf(const char* const (&words)[N], int32_t value) {
    return value >= 0 && static_cast<size_t>(value) < N ? words[value] : "";
}

const OX_String32 kPaletteColours[] = {"Background", "Border", "HeaderBack", "CellBack",
                                "CellBackSelect", "HeaderText", "CellText", "CellTextSelect"};
const OX_String32 kPaletteGraphics[] = {"PaletteBackground", "GroupLeft",       "GroupMiddle",    "GroupRight",
                                 "CellLeft",          "CellMiddle",      "CellRight",      "CellSelectLeft",
                                 "CellSelectMiddl",   "CellSelectRight", "ArrowDown"};

// Drawn texts show at most 30 characters.
void cutText(char (&out)[32], const char* text) {
    // Stopping the count at 30 leaves room for the terminator in the 32 bytes and never reads
    // further into a longer text.
    const size_t n = strnlen(text, 30);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// The words shown for an entry's identifier: the editor's language has the
// readable ones ("Snap to grid" for "GridSnapXY"); without a translation the
// identifier stays.
void shownText(char (&out)[32], OX_ViewMan* viewMan, const char* identifier) {
    if (!viewMan || !identifier || !*identifier) {
        cutText(out, identifier ? identifier : "");
        return;
    }
    cutText(out, viewMan->translate(identifier).c_str());
}

// True when the whole w by h box lies within r; touching an edge counts as inside.
bool inside(const OX_Rect& r, float x, float y, float w, float h) {
    return x >= r.x && y >= r.y && x + w <= r.x + r.w && y + h <= r.y + r.h;
}

}  // namespace

// ---------------------------------------------------------------------------
// PaletteItem

void PaletteItem::setName(const char* text) { OX_STD::Strcpy32(name, text ? text : ""); }

// Counts up to the first empty name. A null list counts as 0, which makes drawLabels draw no value
// text for a choice without names.
int32_t PaletteItem::countValueNames() const {
    if (!valueNames) return 0;
    int32_t n = 0;
    // A name list is bounded by its empty name; 4096 guards a list without one.
    while (n < 4096 && valueNames[n][0]) ++n;
    return n;
}

int32_t PaletteItem::parseDimension(const char* text) { return parseWord(kDimensionWords, text); }
int32_t PaletteItem::parseShowLabel(const char* text) { return parseWord(kShowLabelWords, text); }
int32_t PaletteItem::parseValueAlign(const char* text) { return parseWord(kValueAlignWords, text); }
const char* PaletteItem::dimensionWord(int32_t value) { return wordOf(kDimensionWords, value); }
const char* PaletteItem::showLabelWord(int32_t value) { return wordOf(kShowLabelWords, value); }
const char* PaletteItem::valueAlignWord(int32_t value) { return wordOf(kValueAlignWords, value); }

// ---------------------------------------------------------------------------
// iPaletteClient

iPaletteClient::~iPaletteClient() {
    if (palette) palette->connectClient(this, false);
}

// Refreshes the entries first, then hands out the list itself and not a copy. The palette keeps
// pointers to its elements, so the vector must not reallocate while the palette holds them.
std::vector<PaletteItem>* iPaletteClient::getPaletteEntries() {
    updatePaletteEntries();
    return &entries;
}

// Sets only the client's side of the link; the slots belong to connectClient, which calls this
// before it fills one. Disconnecting from a palette other than the current one leaves the link
// alone.
void iPaletteClient::setPaletteControl(OX_View_Palette* target, bool connect) {
    if (!connect) {
        OX_STD::print("disConnect!");
        if (palette == target) {
            OX_STD::print("Palette %s -> NULL", target ? target->getName() : "");
            palette = nullptr;
        }
        return;
    }
    if (palette)
        OX_STD::print("inConnect! %s", target ? target->getName() : "");
    else
        OX_STD::print("inConnect nullptr");
    // A client belongs to one palette at a time. The old palette must drop it from its slots and
    // forget its entries before the pointer moves on, or it would go on using a client that no
    // longer knows of it.
    if (palette && palette != target) {
        OX_STD::print("disconnecting %s", palette->getName());
        palette->connectClient(this, false);
    }
    palette = target;
}

// Call this after entry states change. The layout asks the first client to update its entries
// before it places them, so the new states show without a new connection.
void iPaletteClient::refreshPalette() {
    if (!palette) return;
    palette->layoutEntries();
    palette->redraw();
}

// ---------------------------------------------------------------------------
// GroupGrid

void GroupGrid::ensureCell(int32_t index) {
    if (index >= 0 && static_cast<size_t>(index) >= cells.size()) cells.resize(static_cast<size_t>(index) + 1, 0);
}

// Cells past the end of the vector count as free, so searches may look below the rows stored so
// far. Columns outside the grid also read as free, so callers must keep a block within the columns
// themselves.
bool GroupGrid::occupied(int32_t c, int32_t r) const {
    if (c < 0 || r < 0 || c >= columns) return false;
    const size_t index = static_cast<size_t>(c + r * columns);
    return index < cells.size() && cells[index] != 0;
}

// Counts the unbroken run of taken cells down column 0 from the top; place uses it as the height
// to fill beside. It ends at the latest at the first row not stored yet.
int32_t GroupGrid::leadingRows() const {
    int32_t r = 0;
    while (occupied(0, r)) ++r;
    return r;
}

int32_t GroupGrid::leadingColumns() const {
    int32_t c = 0;
    while (c < columns && occupied(c, 0)) ++c;
    return c;
}

// Finds the last taken cell and turns its index into a row count. With 4 columns and the last
// taken cell at index 9, that is 9 / 4 + 1 = 3 rows.
int32_t GroupGrid::usedRows() const {
    for (size_t i = cells.size(); i-- > 0;)
        if (cells[i]) return static_cast<int32_t>(i) / columns + 1;
    return 0;
}

// Has to look at every cell, because the rightmost one can be in any row. With 4 columns, a taken
// index 9 is column 1 and gives at least 2 used columns.
int32_t GroupGrid::usedColumns() const {
    int32_t right = 0;
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i]) right = std::max(right, static_cast<int32_t>(i) % columns + 1);
    return right;
}

bool GroupGrid::blockFree(int32_t c, int32_t r, int32_t spanX, int32_t spanY) const {
    for (int32_t j = r; j < r + spanY; ++j)
        for (int32_t i = c; i < c + spanX; ++i)
            if (occupied(i, j)) return false;
    return true;
}

// Finds a cell block for an entry in three attempts, marks it taken and returns its column and
// row. With a row band of 2, single cells go to (0,0), (0,1), (1,0), (1,1): down the band first,
// then across. With a band of 1 they simply run along the row.
std::pair<int32_t, int32_t> GroupGrid::place(int32_t spanX, int32_t spanY, int32_t defaultRowSpan) {
    // The clamp keeps an entry wider than the grid placeable and the search below finite. It needs
    // at least one column, which layoutEntries ensures.
    spanX = std::clamp(spanX, 1, columns);
    spanY = std::max(1, spanY);
    defaultRowSpan = std::max(1, defaultRowSpan);
    const int32_t r0 = leadingRows();
    int32_t c = -1, r = -1;
    const int32_t band = r0 % defaultRowSpan;
    // First attempt: a band begun in column 0 is continued downwards if the entry still fits in
    // it. With a band of 2 and one leading row, band is 1 and an entry one cell high goes to row
    // 1.
    if (band != 0 && band + spanY <= defaultRowSpan) {
        c = 0;
        r = r0;
    }
    // Second attempt: fill the space to the right of column 0 without going below its leading
    // rows, column by column and top to bottom within each. Column 0 is left out because its
    // leading rows are taken.
    if (c < 0 && r0 > spanY && columns > spanX) {
        for (int32_t cc = 1; cc <= columns - spanX && c < 0; ++cc)
            for (int32_t rr = 0; rr <= r0 - spanY && c < 0; ++rr)
                if (blockFree(cc, rr, spanX, spanY)) {
                    c = cc;
                    r = rr;
                }
    }
    // Last attempt: the first free block, row by row. It has no row limit but ends, because rows
    // below the stored cells are free and the clamped width fits in them.
    for (int32_t rr = 0; c < 0; ++rr)
        for (int32_t cc = 0; cc <= columns - spanX && c < 0; ++cc)
            if (blockFree(cc, rr, spanX, spanY)) {
                c = cc;
                r = rr;
            }
    // The bottom right cell has the highest index of the block, so growing to it makes room for
    // the writes that follow.
    ensureCell((c + spanX - 1) + (r + spanY - 1) * columns);
    for (int32_t j = r; j < r + spanY; ++j)
        for (int32_t i = c; i < c + spanX; ++i) cells[static_cast<size_t>(i + j * columns)] = 1;
    lastColumn = c;
    lastRow = r;
    lastSpanX = spanX;
    lastSpanY = spanY;
    return {c, r};
}

// ---------------------------------------------------------------------------
// PaletteSatellite

void PaletteSatellite::attach(OX_View_Palette* homePalette, int32_t homeGroup, const std::string& name,
                              OX_View_Palette* satellitePalette) {
    home = homePalette;
    group = homeGroup;
    OX_STD::Strcpy32(groupName, name.c_str());
    if (home)
        for (const PaletteItem* item : home->getItems()) {
            if (item->group != homeGroup || item->type == PaletteItem::GroupHead) continue;
            entries.push_back(*item);
            // The satellite has a single group, so its entries move to group 0 whatever their
            // group number was at home.
            entries.back().group = 0;
        }
    // Connecting lays the satellite palette out at once, so the entries and the group name must be
    // in place by then.
    groupNames.emplace_back(groupName);
    if (satellitePalette) satellitePalette->connectClient(this, true);
}

// Lets the home palette's first client refresh its own entries, then carries their states over to
// the copies by matching id. Positions and sizes are not carried over, since each palette computes
// its own.
void PaletteSatellite::updatePaletteEntries() {
    if (!home) return;
    if (iPaletteClient* first = home->getClient(0)) first->updatePaletteEntries();
    for (PaletteItem& own : entries) {
        for (const PaletteItem* theirs : home->getItems()) {
            // Headings belong to the palette and not to the client, so an id they happen to share
            // with an entry must not match.
            if (theirs->type == PaletteItem::GroupHead || theirs->id != own.id) continue;
            own.visible = theirs->visible;
            own.enabled = theirs->enabled;
            own.on = theirs->on;
            break;
        }
    }
}

// Passes the choice to the home palette's first client, as if it had been made there. The refresh
// afterwards brings the states that client changed back into the copies.
void PaletteSatellite::onPaletteEntryChosen(int32_t entryId, int32_t value, uint32_t modifiers) {
    if (home)
        if (iPaletteClient* first = home->getClient(0)) first->onPaletteEntryChosen(entryId, value, modifiers);
    refreshPalette();
}

// ---------------------------------------------------------------------------
// Construction and clients

OX_View_Palette::OX_View_Palette(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_Palette::create;
    // The counts 8 and 11 are the lengths of the colour and graphic tables above and must change
    // together with them.
    initControl(0, 0, nullptr, 0, nullptr, 8, kPaletteColours, 11, kPaletteGraphics, true);
}

OX_ViewControl* OX_View_Palette::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_Palette(owner, rect);
}

// Tells the connected clients to forget this palette, so that their own destructors do not call
// back into it later. It uses setPaletteControl rather than connectClient, which would change the
// slots and entry state during the loop.
OX_View_Palette::~OX_View_Palette() {
    for (iPaletteClient*& client : clients) {
        if (!client) continue;
        if (client->palette == this) client->setPaletteControl(this, false);
        client = nullptr;
    }
    // Each satellite's destructor leaves its satellite palette.
    satellites.clear();
}

// The null test matters because empty slots hold null: searching for a null client would otherwise
// succeed whenever a slot is free.
bool OX_View_Palette::holdsClient(const iPaletteClient* client) const {
    return client && std::find(std::begin(clients), std::end(clients), client) != std::end(clients);
}

// Drops whatever points into the first client's entries or refers to them, including hover, press
// and drag state. Clearing layoutValid makes the next draw lay out again. The customisation
// records stay, because they are keyed by id and can apply to the next list.
void OX_View_Palette::forgetEntries() {
    items.clear();
    groupHeads.clear();
    hoverItem = nullptr;
    activeIndex = -1;
    pressedId = -1;
    handlerDrag = false;
    internalDrag = false;
    layoutValid = false;
    // Customisations reach the next entry list too.
    if (!customisations.empty()) customisationPending = true;
}

// Clears both sides of the link: the slot, and the client's pointer if it still names this
// palette. The later slots do not move up, so a cleared slot 0 stays empty until another client
// connects.
void OX_View_Palette::removeFromSlots(iPaletteClient* client) {
    for (int32_t k = 0; k < kClientSlots; ++k) {
        if (clients[k] != client) continue;
        OX_STD::print("disConnect!");
        if (client->palette == this) {
            OX_STD::print("Palette %s -> NULL", getName());
            client->palette = nullptr;
        }
        clients[k] = nullptr;
        // Only the client in slot 0 supplies the entries, so only its removal makes the item
        // pointers stale.
        if (k == 0) forgetEntries();
    }
}

// Adds or removes a client. A client that is already connected is removed first, so connecting it
// twice gives it one slot and not two. A new client takes the lowest free slot; with the slots
// full, it is not connected.
void OX_View_Palette::connectClient(iPaletteClient* client, bool connect) {
    if (!client) return;
    const iPaletteClient* firstBefore = clients[0];
    removeFromSlots(client);
    if (connect) {
        int32_t slot = 0;
        while (slot < kClientSlots && clients[slot]) ++slot;
        if (slot < kClientSlots) {
            // This may make the client leave another palette, which forgets its entries there. It
            // comes before the slot is filled, so the layout below finds both sides of the link
            // set.
            client->setPaletteControl(this, true);
            clients[slot] = client;
            // The entries now come from a different client, and an empty item list is what makes
            // layoutEntries build a new one.
            if (slot == 0) forgetEntries();
            layoutEntries();
            redraw();
            return;
        }
    }
    // The first slot changed without a new connection: rebuild from what is there.
    if (clients[0] != firstBefore && clients[0]) {
        layoutEntries();
        redraw();
    }
}

intptr_t OX_View_Palette::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgControlDeleted && sender) {
        // A client control going away: drop it from every slot now, while
        // its entries still exist.
        if (auto* control = dynamic_cast<OX_ViewControl*>(sender))
            if (auto* client = dynamic_cast<iPaletteClient*>(control); client && holdsClient(client))
                connectClient(client, false);
    }
    return OX_ViewControl::receive(sender, message, argument, data);
}

// ---------------------------------------------------------------------------
// Entry list

void OX_View_Palette::createGroupHeads() {
    groupHeads.clear();
    iPaletteClient* first = clients[0];
    std::vector<std::string>* names = first ? first->getPaletteEntryNames() : nullptr;
    if (names) {
        for (size_t k = 0; k < names->size(); ++k) {
            OX_STD::print("creating GroupHeadItem %s", (*names)[k].c_str());
            PaletteItem head;
            head.group = static_cast<int32_t>(k);
            head.setName((*names)[k].c_str());
            head.type = PaletteItem::GroupHead;
            groupHeads.push_back(head);
        }
    }
    // Pointers are taken only once the vector is complete, because push_back could move the
    // headings. They start hidden; the layout shows those whose group has something to show.
    for (PaletteItem& head : groupHeads) {
        head.visible = 0;
        head.enabled = 1;
        head.on = 0;
        items.push_back(&head);
    }
}

// Builds items with the headings first and the client's entries after them in client order. The
// first layout pass relies on that, as a group's grid is created when its heading is met.
void OX_View_Palette::setupItems() {
    items.clear();
    hoverItem = nullptr;
    createGroupHeads();
    if (iPaletteClient* first = clients[0]) {
        if (std::vector<PaletteItem>* list = first->getPaletteEntries()) {
            for (PaletteItem& entry : *list) {
                // The four fields are copied together, so a record made for one of them also
                // replaces the client's values of the other three.
                if (const PaletteItem* custom = findCustomisation(entry.id, false)) {
                    entry.column = custom->column;
                    entry.row = custom->row;
                    entry.showLabel = custom->showLabel;
                    entry.valueAlign = custom->valueAlign;
                }
                items.push_back(&entry);
            }
        }
    }
    OX_STD::print("OX_View_Palette::setupItems() %d items in %d groups", static_cast<int32_t>(items.size()),
                  static_cast<int32_t>(groupHeads.size()));
}

// Looks up the record of an entry id. With create set, a missing one is added, so script lines can
// arrive before the client that has the entry; without it, null means not customised.
PaletteItem* OX_View_Palette::findCustomisation(int32_t id, bool create) {
    for (PaletteItem& c : customisations)
        if (c.id == id) return &c;
    if (!create) return nullptr;
    customisations.emplace_back();
    customisations.back().id = id;
    return &customisations.back();
}

void OX_View_Palette::applyCustomisations() {
    // With no entries yet, the pending flag stays set, so the records are applied once a client
    // has filled the list.
    if (items.empty()) return;
    for (const PaletteItem& c : customisations) {
        OX_STD::print("Customisation ID %d", c.id);
        for (PaletteItem* item : items) {
            if (item->id != c.id) continue;
            OX_STD::print("customising %s to %d %d", item->name, c.column, c.row);
            item->column = c.column;
            item->row = c.row;
            item->showLabel = c.showLabel;
            item->valueAlign = c.valueAlign;
        }
    }
    customisationPending = false;
}

// Counts what each group has to show; a group with 0 gets no heading and no space. Following stack
// members are left out because they share a cell with the entry before them. An entry whose group
// has no heading is reported and skipped.
std::vector<int32_t> OX_View_Palette::countGroupEntries() {
    std::vector<int32_t> counts(groupHeads.size(), 0);
    for (PaletteItem* item : items) {
        const int32_t g = item->group;
        if (g < 0 || static_cast<size_t>(g) >= counts.size()) {
            OX_STD::print("%s : g < 0 || g >= counts.size() - %d", item->name, g);
            continue;
        }
        // One bit per group switches it on or off. The shift wraps at 32, so group 32 shares the
        // bit of group 0.
        if (!((shownGroups >> (static_cast<uint32_t>(g) % 32u)) & 1u)) continue;
        if (item->type == PaletteItem::GroupHead || !item->visible || item->isFollowingStackMember()) continue;
        ++counts[static_cast<size_t>(g)];
    }
    return counts;
}

// Returns the index of the first visible, placed item under the point, or -1. It tests where items
// are now and not their targets, so it matches the screen while they move. Edges count on both
// sides, so the earlier of two touching items wins.
int32_t OX_View_Palette::hitTest(vec2 p) const {
    for (size_t i = 0; i < items.size(); ++i) {
        const PaletteItem* item = items[i];
        if (!item->visible || !item->isPlaced()) continue;
        if (p.x >= item->x && p.x <= item->x + item->width && p.y >= item->y && p.y <= item->y + item->height)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Returns the indices of the visible items in the stack around index. It walks back to the item
// the followers hang on, then forward over the followers: with a stack at 5, 6 and 7, asking for 6
// looks at 5 to 7. An index out of range gives an empty list.
std::vector<int32_t> OX_View_Palette::stackMembers(int32_t index) const {
    std::vector<int32_t> out;
    const auto n = static_cast<int32_t>(items.size());
    if (index < 0 || index >= n) return out;
    int32_t start = index;
    while (start > 0 && items[static_cast<size_t>(start)]->isFollowingStackMember()) --start;
    int32_t end = index;
    while (end + 1 < n && items[static_cast<size_t>(end + 1)]->isFollowingStackMember()) ++end;
    for (int32_t i = start; i <= end; ++i)
        if (items[static_cast<size_t>(i)]->visible) out.push_back(i);
    return out;
}

// ---------------------------------------------------------------------------
// Layout

void OX_View_Palette::layoutEntries() {
    iPaletteClient* first = clients[0];
    if (!first) return;
    // An empty list is built from the client. Otherwise the client updates its entries in place,
    // and the pointers in items must stay valid through that call.
    if (items.empty())
        setupItems();
    else
        first->updatePaletteEntries();
    if (customisationPending) applyCustomisations();

    const OX_Rect R = *getRect();
    const float pitchX = cellWidth + marginX;
    const float pitchY = cellHeight + marginY;
    const std::vector<int32_t> counts = countGroupEntries();
    const size_t groupCount = counts.size();
    const auto validGroup = [groupCount](int32_t g) { return g >= 0 && static_cast<size_t>(g) < groupCount; };
    const float maxX = R.x + R.w - cellWidth;
    const float maxY = R.y + R.h - cellHeight;
    // With cells 20 wide, a margin of 2 and a palette 200 wide, this is 198 / 22 = 9 columns. At
    // least one column is kept in a very narrow palette, because the grid divides by the count.
    const int32_t columns = std::max(1, static_cast<int32_t>(std::floor((R.w - marginX) / pitchX)));
    const float headingSpace = showHeadings ? headingHeight + marginY : 0.0f;
    // A script may carry any number; the row band is 1..8 cells.
    const int32_t rowBand = std::clamp(defaultSpanY, 1, 8);
    const int32_t spanXDefault = std::clamp(defaultSpanX, 1, 8);
    std::vector<GroupGrid> grids;
    grids.reserve(groupCount);

    for (PaletteItem* item : items)
        if (item->type != PaletteItem::GroupHead) item->targetX = item->targetY = 0;

    // First pass: cells within each group.
    for (size_t i = 0; i < items.size(); ++i) {
        PaletteItem* item = items[i];
        // Pulls the current position into the palette, so that after a move or resize entries
        // start their way from inside. With the palette at 10 and 200 wide and cells 20 wide, an
        // entry left at 500 starts from 190.
        item->x = item->x > R.x ? std::min(item->x, maxX) : R.x;
        item->y = item->y > R.y ? std::min(item->y, maxY) : R.y;
        if (item->type == PaletteItem::GroupHead) {
            // Headings come first in items and in group order, so the grid added here has the same
            // index as its group.
            grids.emplace_back(columns);
            item->width = static_cast<float>(columns) * pitchX;
            item->height = headingHeight;
            const bool shown = validGroup(item->group) && counts[static_cast<size_t>(item->group)] > 0;
            item->visible = item->enabled = shown ? 1 : 0;
            item->targetX = item->targetY = 0;
            continue;
        }
        if (!item->isPlaced() || !validGroup(item->group) || static_cast<size_t>(item->group) >= grids.size())
            continue;
        // Spans of 1 to 8 are taken as they are. Anything else, including 0 for "Default", uses
        // the palette's own span.
        const int32_t spanX = item->column >= 1 && item->column <= 8 ? item->column : spanXDefault;
        const int32_t spanY = item->row >= 1 && item->row <= 8 ? item->row : rowBand;
        if (!item->visible) continue;
        const auto [c, r] = grids[static_cast<size_t>(item->group)].place(spanX, spanY, rowBand);
        // The margins between spanned cells belong to the entry and the last one does not: two
        // cells of 20 with a margin of 2 are 2 * 22 - 2 = 42 wide. The width is limited to the
        // columns, as in place.
        item->width = static_cast<float>(std::min(spanX, columns)) * pitchX - marginX;
        item->height = static_cast<float>(spanY) * pitchY - marginY;
        // Still relative to the group; the third pass adds the group's offset and the palette's
        // origin.
        item->targetX = static_cast<float>(c) * pitchX;
        item->targetY = static_cast<float>(r) * pitchY + headingSpace;
        if (item->isStackMember()) {
            // The members share the cell, so switching members needs no layout.
            for (int32_t m : stackMembers(static_cast<int32_t>(i))) {
                PaletteItem* member = items[static_cast<size_t>(m)];
                member->targetX = item->targetX;
                member->targetY = item->targetY;
                member->width = item->width;
                member->height = item->height;
            }
        }
    }

    // Second pass: groups side by side, wrapping into rows.
    std::vector<vec2> offsets(groupCount, vec2{0, 0});
    // curX is the right end of the groups placed in the current row, rowY the top of that row and
    // rowHeight its tallest group so far.
    float curX = 0, rowY = 0, rowHeight = 0;
    bool someFitted = false;
    for (size_t g = 0; g < groupCount && g < grids.size(); ++g) {
        const GroupGrid& grid = grids[g];
        // The whole extent, so that a cell spanning rows or standing after a
        // gap never reaches into the next group.
        const float groupWidth = static_cast<float>(grid.usedColumns()) * pitchX;
        const float groupHeight = static_cast<float>(grid.usedRows()) * pitchY + headingSpace;
        bool wrapped = false;
        // In a palette 200 wide, a group of 88 followed by one of 132 needs 220, so the second
        // starts a new row at x 0, below the tallest group of the first. Groups with nothing to
        // show never wrap and take no width.
        if (counts[g] > 0 && curX + groupWidth > R.w) {
            rowY += rowHeight;
            rowHeight = groupHeight;
            offsets[g] = vec2{0, rowY};
            wrapped = true;
        } else {
            offsets[g] = vec2{curX, rowY};
        }
        if (counts[g] > 0) {
            curX = offsets[g].x + groupWidth;
            if (!wrapped) {
                rowHeight = std::max(rowHeight, groupHeight);
                someFitted = true;
            }
        }
    }

    // Headings stretch to the next group of their row, or the right edge.
    if (someFitted) {
        const PaletteItem* nextHead = nullptr;
        // Goes from the last group to the first, so nextHead is the next shown heading to the
        // right or in a later row. Equal y offsets mean the same row. With groups at 0 and 88 in a
        // palette 200 wide, the headings become 88 and 112 wide.
        for (size_t g = groupHeads.size(); g-- > 0;) {
            PaletteItem& head = groupHeads[g];
            if (g >= groupCount || counts[g] == 0 || !head.visible) continue;
            const bool sameRow = nextHead && offsets[static_cast<size_t>(nextHead->group)].y == offsets[g].y;
            const float right = sameRow ? offsets[static_cast<size_t>(nextHead->group)].x : R.w;
            head.width = right - offsets[g].x;
            nextHead = &head;
        }
    }

    // Third pass: absolute targets; what is not shown sinks to the bottom.
    for (PaletteItem* item : items) {
        if (!validGroup(item->group)) continue;
        const auto g = static_cast<size_t>(item->group);
        if (counts[g] != 0 && item->visible) {
            item->targetX += R.x + offsets[g].x;
            item->targetY += R.y + offsets[g].y;
        } else {
            // A hidden item keeps its x, so it falls straight down while timer fades it out,
            // instead of sliding across the others.
            item->targetX = item->x;
            item->targetY = maxY;
        }
    }
    // The view timer does not run for controls being edited: entries jump to
    // their places and opacities at once.
    if (isInEditMode())
        for (PaletteItem* item : items) {
            item->x = item->targetX;
            item->y = item->targetY;
            item->fade = item->visible ? (item->enabled ? 1.0f : 0.25f) : 0.0f;
        }
    // Remembers the bounds this layout was made for; draw compares them to notice that the palette
    // was moved or resized.
    layoutValid = true;
    layoutBounds = R;
}

// ---------------------------------------------------------------------------
// Animation

void OX_View_Palette::timer() {
    // A palette in a hidden overlay animates when it is shown: until then
    // its redraws would only repaint what lies below it.
    if (!isShown(true)) return;
    bool changed = false;
    for (PaletteItem* item : items) {
        // Enabled entries fade to full strength, disabled ones to a quarter and hidden ones to
        // nothing. Fading in takes 0.05 a step and fading out 0.1, so entries vanish twice as fast
        // as they appear.
        const float goal = item->visible ? (item->enabled ? 1.0f : 0.25f) : 0.0f;
        if (item->visible && item->hoverPhase < 1) {
            item->hoverPhase = std::min(1.0f, item->hoverPhase + 0.04f);
            changed = true;
        }
        if (item->fade < goal) {
            item->fade = std::min(goal, item->fade + 0.05f);
            changed = true;
        } else if (item->fade > goal) {
            item->fade = std::max(goal, item->fade - 0.1f);
            changed = true;
        }
        // Fully faded items are not moved, as nobody sees them; they go on from where they stopped
        // when they fade in again.
        if (item->fade > 0 && (item->x != item->targetX || item->y != item->targetY)) {
            const float dx = item->targetX - item->x;
            const float dy = item->targetY - item->y;
            // Each step covers a quarter of the remaining way: an entry 40 pixels away moves 10,
            // then 7.5. That alone would never arrive, so within one pixel it jumps to the target,
            // which also lets the redraws stop.
            if (std::sqrt(dx * dx + dy * dy) > 1) {
                item->x += dx * 0.25f;
                item->y += dy * 0.25f;
            } else {
                item->x = item->targetX;
                item->y = item->targetY;
            }
            changed = true;
        }
    }
    if (changed) redraw();
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_Palette::setFadedColour(OX_Context* context, OX_Colour* colour, float fade) {
    if (fade >= 1)
        context->setColour(colour);
    else
        context->setColourFromGradient(colour, 0, fade);
}

// Paints the background and border first, then the entries over them in item order at their
// animated positions.
void OX_View_Palette::draw(OX_Context* context) {
    if (!context) return;
    const OX_Rect& R = *getRect();
    // Lays out again for pending customisations, a dropped layout or changed bounds. In edit mode
    // it does so at each draw, because no timer brings the entries to their places there.
    if (customisationPending || !layoutValid || isInEditMode() || R.x != layoutBounds.x || R.y != layoutBounds.y ||
        R.w != layoutBounds.w || R.h != layoutBounds.h)
        layoutEntries();
    if (OX_Graphic* g = getGraphic(kPaletteBackground)) g->drawScaled(context, R, 1.0f);
    if (OX_Colour* c = getColour(kBackground)) {
        context->setColour(c);
        context->fillRect(R);
    }
    if (OX_Colour* c = getColour(kBorder)) {
        context->setColour(c);
        // Half a pixel inwards puts the one-pixel line on the pixel centres, so it stays within
        // the bounds.
        context->strokeRect(OX_Rect{R.x + 0.5f, R.y + 0.5f, R.w - 1, R.h - 1}, 1.0f);
    }
    // Entries that are invisible or not wholly within the palette are skipped, so none is painted
    // over neighbouring controls.
    for (PaletteItem* item : items)
        if (item->fade > 0 && inside(R, item->x, item->y, item->width, item->height)) drawEntry(context, *item);
}

// Draws one item: for a heading, its bar and text; for an entry, the cell back, icon, labels and
// stack mark from bottom to top.
void OX_View_Palette::drawEntry(OX_Context* context, PaletteItem& item) {
    const OX_Rect cell{item.x, item.y, item.width, item.height};
    char text[32];
    if (item.type == PaletteItem::GroupHead) {
        if (OX_Colour* back = getColour(kHeaderBack)) {
            setFadedColour(context, back, item.fade);
            context->fillRect(cell);
        }
        OX_Colour* textColour = getColour(kHeaderText) ? getColour(kHeaderText) : getColour(kCellText);
        if (!textColour) return;
        setFadedColour(context, textColour, item.fade);
        context->setFontSize(headingFontSize);
        const int32_t align = item.valueAlign == PaletteItem::Center ? 1 : item.valueAlign == PaletteItem::Right ? 2 : 0;
        shownText(text, viewMan, item.name);
        context->drawText(text, OX_Rect{item.x + labelInsetX, item.y, item.width - 2 * labelInsetX, item.height},
                          align, 1);
        return;
    }
    if (!item.isPlaced()) return;
    // A switch looks selected while it is on, any entry while it is pressed. Without a select
    // colour the plain cell colour is used, so the cell still gets a back.
    const bool selected = (item.type == PaletteItem::Switch && item.on) || item.id == pressedId;
    if (selected && getColour(kCellBackSelect)) {
        context->setColour(getColour(kCellBackSelect));
        context->fillRect(cell);
    } else if (OX_Colour* back = getColour(kCellBack)) {
        setFadedColour(context, back, item.fade);
        context->fillRect(cell);
    }
    // Looks for the graphic by prefix and entry name, first with ".svg" and then without. A found
    // icon is kept in the item, so the search is not repeated; an entry without one is looked up
    // again at each draw.
    if (!item.icon && viewMan) {
        char graphicName[80];
        std::snprintf(graphicName, sizeof graphicName, "%s%s.svg", graphicsPrefix, item.name);
        item.icon = viewMan->findGraphic(graphicName);
        if (!item.icon) {
            std::snprintf(graphicName, sizeof graphicName, "%s%s", graphicsPrefix, item.name);
            item.icon = viewMan->findGraphic(graphicName);
        }
    }
    if (item.icon) {
        float frame = item.hoverPhase;
        // A choice uses the icon's frames to show its value: value 2 in a range of 0 to 4 gives
        // 0.5. A range of zero gives frame 0 instead of a division by zero.
        if (item.type == PaletteItem::Choice) {
            const int32_t span = item.maxValue - item.minValue;
            frame = span != 0 ? static_cast<float>(item.value) / static_cast<float>(span) : 0.0f;
        }
        item.icon->draw(context, cell, 0, 0, frame, 0, item.on ? 1.0f : unselectedIconAlpha / 100.0f);
    }
    drawLabels(context, item);
    if (item.isStackMember()) {
        const OX_Rect arrow{item.x + item.width - arrowSize, item.y + item.height - arrowSize, arrowSize, arrowSize};
        if (OX_Graphic* g = getGraphic(kArrowDown)) {
            g->drawScaled(context, arrow, 1.0f);
        } else {
            drawStackMark(context, item, arrow);
        }
    }
}

// Without an arrow graphic a stack shows a small corner triangle in its
// text colour: a sign that more choices wait behind the entry, drawn inside
// the cell in its ink, never as a dark block cut out of the cell.
void OX_View_Palette::drawStackMark(OX_Context* context, PaletteItem& item, const OX_Rect& corner) {
    OX_Colour* selectText = getColour(kCellTextSelect);
    OX_Colour* plainText = getColour(kHeaderText) ? getColour(kHeaderText) : getColour(kCellText);
    OX_Colour* ink = (item.on || item.id == pressedId) && selectText ? selectText : plainText;
    if (!ink) return;
    setFadedColour(context, ink, item.fade * 0.8f);
    // The legs of the triangle are half the shorter side of the corner, kept 2 pixels from its
    // edges. For a corner of 10 by 10 they are 5 long and meet 8 pixels from its left and top.
    const float size = std::min(corner.w, corner.h) * 0.5f;
    const float right = corner.x + corner.w - 2, bottom = corner.y + corner.h - 2;
    // The fourth point repeats the first to close the outline.
    const vec2 mark[4] = {{right - size, bottom}, {right, bottom}, {right, bottom - size}, {right - size, bottom}};
    context->fillPolygon(mark, 4, nullptr);
}

// Draws the name, the value or both. The name goes where showLabel says, and choices and integers
// add their value in the middle, shifted away from a name at the top or bottom.
void OX_View_Palette::drawLabels(OX_Context* context, PaletteItem& item) {
    char text[32];
    const int32_t align = item.valueAlign == PaletteItem::Left ? 0 : item.valueAlign == PaletteItem::Right ? 2 : 1;
    const bool valueEntry = item.type == PaletteItem::Choice || item.type == PaletteItem::Integer;
    // With an icon and no label position set, the icon stands for the entry and no text is drawn.
    // Integers go on, because the icon's frame does not show their number.
    if (item.icon && item.showLabel == PaletteItem::LabelDefault && item.type != PaletteItem::Integer) return;
    const OX_Rect textRect{item.x + labelInsetX, item.y + labelInsetY, item.width - 2 * labelInsetX,
                           item.height - 2 * labelInsetY};
    OX_Colour* selectText = getColour(kCellTextSelect);
    OX_Colour* plainText = getColour(kHeaderText) ? getColour(kHeaderText) : getColour(kCellText);
    if ((item.on || item.id == pressedId) && selectText)
        context->setColour(selectText);
    else if (plainText)
        setFadedColour(context, plainText, item.fade);
    else
        return;
    if (!valueEntry) context->setFontSize(labelFontSize);
    float valueShift = 0;
    shownText(text, viewMan, item.name);
    switch (item.showLabel) {
        case PaletteItem::Top:
            context->drawText(text, textRect, align, 0);
            // Moves the value down to make room for the name above it. A name at the bottom moves
            // it up by the same amount.
            valueShift = integerLabelOffset;
            break;
        case PaletteItem::Middle:
            context->drawText(text, textRect, align, 1);
            break;
        case PaletteItem::Bottom:
            context->drawText(text, textRect, align, 2);
            valueShift = -integerLabelOffset;
            break;
        default:
            // A choice or integer without a label position shows only its value, because name and
            // value would lie on top of each other in the middle.
            if (!valueEntry) context->drawText(text, textRect, align, 1);
            break;
    }
    if (!valueEntry) return;
    const OX_Rect valueRect{textRect.x, textRect.y + valueShift, textRect.w, textRect.h};
    if (item.type == PaletteItem::Choice) {
        // A value past the names draws no name.
        if (item.value < 0 || item.value >= item.countValueNames()) return;
        shownText(text, viewMan, item.valueNames[item.value]);
        context->setFontSize(menuFontSize);
    } else {
        std::snprintf(text, sizeof text, "%d", item.value);
        context->setFontSize(integerFontSize);
    }
    context->drawText(text, valueRect, align, 1);
}

// ---------------------------------------------------------------------------
// Properties and script lines

int32_t OX_View_Palette::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    // Fills out with one row per editable property and returns their number, so the caller's array
    // must hold the 19 rows written here. The rows point at the members themselves.
    int32_t n = 0;
    out[n++] = boolRow("Vertical", &vertical, true);
    out[n++] = boolRow("Show Headings", &showHeadings, true);
    out[n++] = floatRow("Heading Height", &headingHeight, 10, 30, 20, 1);
    out[n++] = floatRow("Heading Font Size", &headingFontSize, 6, 20, 12, 1);
    out[n++] = floatRow("Menu Font Size", &menuFontSize, 6, 20, 10, 1);
    out[n++] = floatRow("Label Font Size", &labelFontSize, 6, 20, 8, 1);
    out[n++] = floatRow("Label Inset X", &labelInsetX, 0, 20, 4, 1);
    out[n++] = floatRow("Label Inset Y", &labelInsetY, 0, 20, 4, 1);
    out[n++] = floatRow("Integer Font Size", &integerFontSize, 6, 20, 12, 1);
    out[n++] = floatRow("Integer Label Offset", &integerLabelOffset, 0, 20, 10, 1);
    out[n++] = intRow("Default Cell Span X", &defaultSpanX, nullptr, 1, 8, 1, 1);
    out[n++] = intRow("Default Cell Span Y", &defaultSpanY, nullptr, 1, 8, 1, 1);
    out[n++] = floatRow("Cell Width", &cellWidth, 10, 50, 20, 1);
    out[n++] = floatRow("Cell Height", &cellHeight, 10, 50, 20, 1);
    out[n++] = floatRow("Arrow Size", &arrowSize, 5, 50, 10, 1);
    out[n++] = floatRow("Margin X", &marginX, 0, 5, 2, 0.1f);
    out[n++] = floatRow("Margin Y", &marginY, 0, 5, 1, 0.1f);
    out[n++] = floatRow("Unselected Icon Alpha", &unselectedIconAlpha, 0, 100, 50, 1);
    OX_PropertyDescriptor prefix{};
    prefix.type = OX_PropertyDescriptor::kString;
    std::snprintf(prefix.name, sizeof prefix.name, "%s", "GraphicsPrefix");
    prefix.value = graphicsPrefix;
    // The size of the buffer, which bounds the text that fits in the prefix.
    prefix.max = sizeof graphicsPrefix;
    out[n++] = prefix;
    return n;
}

// Writes the lines that setProperty reads back. Clients come before satellites on purpose of the
// reading: connecting the first client creates the groups that addSatellite checks for.
void OX_View_Palette::outputProperties(FILE* file) {
    if (!file) return;
    OX_ViewControl::outputProperties(file);
    for (int32_t k = 0; k < kClientSlots; ++k) {
        iPaletteClient* client = clients[k];
        auto* control = dynamic_cast<OX_ViewControl*>(client);
        // Only a client that is also a control has a name the line can refer to, and the client
        // itself can decline to be saved.
        if (!client || !control || !client->isSavedClient()) continue;
        OX_STD::print("Name %d %s", k, control->getName());
        std::fprintf(file, "\nPROPERTY control='%s' name='client' id='%d' value='%s'", getName(), k,
                     control->getName());
    }
    for (PaletteSatellite& s : satellites)
        if (auto* target = dynamic_cast<OX_ViewControl*>(s.palette))
            std::fprintf(file, "\nPROPERTY control='%s' name='satellite' id='%d' value='%s'", getName(), s.group,
                         target->getName());
    // Zero means "Default" in these four fields and is not written, which keeps the lines to what
    // differs.
    for (const PaletteItem* item : items) {
        if (item->column)
            std::fprintf(file, "\nPROPERTY control='%s' name='column' id='%d' value='%s'", getName(), item->id,
                         PaletteItem::dimensionWord(item->column));
        if (item->row)
            std::fprintf(file, "\nPROPERTY control='%s' name='row' id='%d' value='%s'", getName(), item->id,
                         PaletteItem::dimensionWord(item->row));
        if (item->showLabel)
            std::fprintf(file, "\nPROPERTY control='%s' name='showLabel' id='%d' value='%s'", getName(), item->id,
                         PaletteItem::showLabelWord(item->showLabel));
        if (item->valueAlign)
            std::fprintf(file, "\nPROPERTY control='%s' name='valueAlign' id='%d' value='%s'", getName(), item->id,
                         PaletteItem::valueAlignWord(item->valueAlign));
    }
}

// Takes one script line. Client and satellite names are looked up among the controls, so those
// must exist already. The entry settings are recorded by id and reach the entries at the next
// layout. Other names go on to the base class.
void OX_View_Palette::setProperty(const char* propertyName, int32_t id, const char* value) {
    if (!propertyName || !value) return;
    const bool isClient = std::strcmp(propertyName, "client") == 0;
    const bool isSatellite = std::strcmp(propertyName, "satellite") == 0;
    if (isClient || isSatellite) {
        OX_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
        auto* found = dynamic_cast<OX_ViewControl*>(root ? OX_GuiObject::findSiblingByName(root, value) : nullptr);
        if (found) {
            if (isClient) {
                // The id of a client line is not used: the client takes the lowest free slot, so
                // the order of the lines decides the slots.
                if (auto* client = dynamic_cast<iPaletteClient*>(found))
                    connectClient(client, true);
                else
                    OX_STD::print("NULL -> iPaletteClient* client = dynamic_cast<iPaletteClient*>( inClient );");
            } else if (auto* target = dynamic_cast<OX_View_Palette*>(found)) {
                addSatellite(id, target);
            } else {
                OX_STD::print("NULL -> OX_View_Palette* satellite = dynamic_cast<OX_View_Palette*>( inSatellite )");
            }
            return;
        }
    } else if (std::strcmp(propertyName, "column") == 0 || std::strcmp(propertyName, "row") == 0) {
        // The name is known to be "column" or "row" here, so its first letter tells them apart.
        const bool row = propertyName[0] == 'r';
        const int32_t d = PaletteItem::parseDimension(value);
        if (row) {
            if (d >= 0)
                OX_STD::print("PaletteItem::Dimension %d %s", d, value);
            else
                OX_STD::print("%s not a PaletteItem::Dimension", value);
        }
        // An unknown word leaves no record behind. "Default" is 0 and is recorded, so a line can
        // also reset an entry to the palette's span.
        if (d >= 0) {
            PaletteItem* record = findCustomisation(id, true);
            (row ? record->row : record->column) = d;
            customisationPending = true;
        }
    } else if (std::strcmp(propertyName, "showLabel") == 0) {
        if (const int32_t v = PaletteItem::parseShowLabel(value); v >= 0) {
            findCustomisation(id, true)->showLabel = v;
            customisationPending = true;
        }
    } else if (std::strcmp(propertyName, "valueAlign") == 0) {
        if (const int32_t v = PaletteItem::parseValueAlign(value); v >= 0) {
            findCustomisation(id, true)->valueAlign = v;
            customisationPending = true;
        }
    }
    OX_ViewControl::setProperty(propertyName, id, value);
}

// ---------------------------------------------------------------------------
// Satellites

void OX_View_Palette::addSatellite(int32_t group, OX_View_Palette* satellitePalette) {
    // A palette cannot be its own satellite, and the group must exist.
    if (!satellitePalette || satellitePalette == this) {
        OX_STD::print("ERROR: a palette cannot be its own satellite");
        return;
    }
    // The headings exist only after a layout with a connected first client, so a satellite added
    // before that is refused here.
    if (group < 0 || static_cast<size_t>(group) >= groupHeads.size()) {
        OX_STD::print("ERROR: no group %d to satellite", group);
        return;
    }
    for (const PaletteSatellite& s : satellites)
        if (s.group == group) {
            OX_STD::print("Group already satellited");
            return;
        }
    // The satellite is put into the container first and attached there, because attach gives its
    // address to the satellite palette as a client. It must keep that address while it is
    // connected.
    satellites.emplace_back();
    satellites.back().attach(this, group, groupHeads[static_cast<size_t>(group)].name, satellitePalette);
}
