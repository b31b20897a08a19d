#!/usr/bin/env python3
"""Writes the product skin: Scripts/Velorin.txt and the PNGs in Images/.

The panel follows one grid: 8-point spacing, panels 308 points wide in four
columns, one knob cell of 48 x 56 points (a 36-point knob over a 10-point
caption), section titles in a bold face. Run it from anywhere; it writes
beside itself. The outputs are committed, so the build needs no Python.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# ---------------------------------------------------------------------------
# Colours: one background family, one accent.
COLOURS = [
    ("skBack", "14171cff"),
    ("skHeader", "1b1f26ff"),
    ("skPanel", "1f242cff"),
    ("skPanelEdge", "2f3642ff"),
    ("skTitleBar", "272d37ff"),
    ("skAccent", "e8943aff"),
    ("skAccentDim", "7a5430ff"),
    ("skText", "dfe3e8ff"),
    ("skCaption", "98a2afff"),
    ("skTrack", "353d49ff"),
    ("skDot", "f2f2f2ff"),
    ("skWell", "101317ff"),
    ("skButton", "2a313cff"),
    ("skButtonOn", "8a5a28ff"),
    ("skGrid", "2a313cff"),
    ("skTrace", "f0a850ff"),
    ("skCover", "0a0c10c0"),
    ("skCable1", "e8943aff"),
    ("skCable2", "5fb4e8ff"),
    ("skModule", "323b48ff"),
    ("skModuleEdge", "56627aff"),
    ("skModuleSel", "4f6f9fff"),
    ("skModuleOff", "22272eff"),
    # the curve editor's major grid lines, in which it also writes their
    # positions: light enough to read (4.5:1 on the well and the band)
    ("skGridMajor", "8a93a0ff"),
]
# The cord colours, picked in turn for new cords.
COLOURS += [("WireC%d" % (i + 1), c) for i, c in enumerate(
    ["e8943aff", "5fb4e8ff", "7bc86cff", "e06c9fff", "e8d25fff", "a98be8ff"])]

W = 1600          # editor width in points
MARGIN = 12
GAP = 6
COLW = 308        # panel width: four columns
KNOB = 36
CELL = 48         # knob cell width
TITLE_H = 20
PANEL_H = 92      # title bar, a knob row and its captions

lines = []
late = []  # properties that name controls made further down


def out(s=""):
    lines.append(s)


def control(kind, name, x, y, w, h, parent):
    # whole points: edges land on pixels at every scale step
    x, y, w, h = round(x), round(y), round(x + w) - round(x), round(y + h) - round(y)
    out("CONTROL type='%s' name='%s' bounds='%.2f %.2f %.2f %.2f' parent='%s' layerMask='ffffffff'"
        % (kind, name, x, y, w, h, parent))


def prop(name, key, value, id_=0):
    out("PROPERTY control='%s' name='%s' id='%d' value='%s'" % (name, key, id_, value))


def colours(name, *values):
    for i, v in enumerate(values):
        prop(name, "colours", v, i)


def param(name, port, module, parameter, valuestring=None):
    line = "PARAMETER control='%s' port='%s' module='%s' parameter='%s'" % (name, port, module, parameter)
    if valuestring:
        line += " valuestring='%s'" % valuestring
    out(line)


def caption(name, text):
    """The name the header and the readout give the control: the panel's
    own caption (a pane's caption is its panel's title), not the engine's
    long name, which hosts and patch files keep."""
    prop(name, "caption", text)


def label(name, text, x, y, w, h, parent, size=9, colour="skCaption", bold=False, align="center"):
    control("Label", name, x, y, w, h, parent)
    colours(name, "none", colour)
    prop(name, "labeltext", text)
    prop(name, "FontSize", "%.2f" % size)
    prop(name, "FontVOffset", "0.00")
    prop(name, "FontAlignment", align)
    prop(name, "FontVAlignment", "center")
    # clicks go to what lies below: a button's text to its button
    prop(name, "clickThrough", "YES")
    if bold:
        prop(name, "font", "DejaVuSans-Bold")


def panel(name, title, x, y, w, h, parent="Main"):
    control("Pane", name, x, y, w, h, parent)
    colours(name, "skPanel", "skPanelEdge")
    control("Pane", name + "Bar", 1, 1, w - 2, TITLE_H - 1, name)
    colours(name + "Bar", "skTitleBar", "none")
    label(name + "Title", title, 10, 1, w - 20, TITLE_H - 2, name, size=10, colour="skAccent", bold=True,
          align="left")


# Integer parameters take the stepped rotary control; it draws the same parts.
STEPPED = {("PCore", "GScale"), ("MMap1", "Num"), ("MMap2", "Num"), ("Seq1", "Time"), ("Seq1", "gate"),
           ("Seq1", "Mul1"), ("Seq1", "Mul2"), ("Seq1", "Mul3"), ("Seq1", "Mul4")}


def rotary(name, module, parameter, x, y, size, parent):
    stepped = (module, parameter) in STEPPED
    control("Rotary Switch" if stepped else "Knob", name, x, y, size, size, parent)
    prop(name, "graphics", "KnobFace", 0)
    prop(name, "graphics", "KnobArc", 1)
    prop(name, "graphics", "KnobTick", 2)
    param(name, "Knob Value", module, parameter)
    if not stepped:
        # the tick is a shape that turns with the value itself
        prop(name, "pointerNeedsRotation", "NO")


def knob(name, caption, module, parameter, x, y, parent):
    """A knob cell: the knob centred in a 48-point cell, its caption below."""
    rotary(name, module, parameter, x + (CELL - KNOB) / 2, y, KNOB, parent)
    label(name + "Cap", caption, x - 2, y + KNOB + 2, CELL + 4, 12, parent)


def knob_row(prefix, module, items, x, y, parent):
    for i, (parameter, caption) in enumerate(items):
        knob("%s%s" % (prefix, parameter), caption, module, parameter, x + i * CELL, y, parent)


def button(name, text, x, y, w, h, parent, action=None, pane=None, push=False):
    control("Button On-Off", name, x, y, w, h, parent)
    colours(name, "skButton", "skPanelEdge", "none", "skButtonOn", "none")
    if pane:
        # named once the pane exists, at the end of the script
        late.append((name, "clientpane", pane, 1))
    if action:
        prop(name, "ActionID", action, 1)
    if push:
        prop(name, "PushOnly", "Yes", 1)
    label(name + "Text", text, 0, 0, w, h, name, size=9, colour="skText", bold=True)


# ---------------------------------------------------------------------------
# The panel
out("// Velorin's editor: one fixed-size panel holding the whole synthesizer.")
out("// Written by make_skin.py beside this folder; edit that and run it again.")
for n, rgba in COLOURS:
    out("COLOUR name='%s' rgba='%s'" % (n, rgba))

# Graphics: the knob's value arc and pointer tick as shapes; its face is a PNG.
def circ(name, rotate, angle, inner, outer, colour):
    """A ring segment that turns from rotate[0] to rotate[1] and grows from
    angle[0] to angle[1] degrees with the value, between two radii."""
    out("GRAPHIC name='%s' path='1' type='circ'" % name)
    for k, v in [("Rotate Min", rotate[0]), ("Angle Min", angle[0]), ("Inner Min", inner), ("Outer Min", outer),
                 ("Rotate Max", rotate[1]), ("Angle Max", angle[1]), ("Inner Max", inner), ("Outer Max", outer)]:
        out("GR_PROPERTY graphic='%s' name='%s' id='0' value='%.2f'" % (name, k, v))
    for i in range(3):
        out("GR_PROPERTY graphic='%s' name='colour' id='%d' value='%s'" % (name, i, colour))


circ("KnobArc", (-150, -150), (0.5, 300), 0.39, 0.47, "skAccent")
circ("KnobTick", (-153, 147), (6, 6), 0.10, 0.30, "skDot")

# ---------------------------------------------------------------------------
# The synthesizer's modules. Every panel is a title bar over rows of cells;
# a cell is a control over its caption. Panels sit on shelves across the
# editor and share each shelf's height; a shelf's spare width goes to its
# panels' gaps, so the columns stay on one grid.
ROW_H = 40          # a cell: a 26-point control zone, its caption below
ZONE = 26
PAD = 4             # a panel's inner margin
BAR = 16            # a panel's title bar
CELL_GAP = 3
KNOB_W, KNOB_D = 38, 24
SOCKET_W, SOCKET_D = 32, 18
# Source value names of the modulation list that name a bus signal under
# another name: one socket serves both.
ALSO = {"ADSR1": "Env1", "ADSR2": "Env2", "ADSR3": "Env3", "ADSR4": "Env4", "ModWheel": "ModWhl",
        "PitchWheel": "PitchW", "Key1": "KeyFollow", "Key2": "KeyFollow2", "StackIndex": "StackVoice",
        "Map1": "MMap1", "Map2": "MMap2"}


# The value names of the two kinds of input: the signal bus of the
# oscillator block and the modulation sources. An output socket looks like
# the lists that name it (both for the shared ones).
BUS_SOURCES = {
    "Current", "Pink", "White", "Osc1 raw wave", "Osc2 raw wave", "Osc3 raw wave", "Osc4 raw wave", "Osc1", "Osc2",
    "Osc3", "Osc4", "Lowpass1", "Highpass1", "Lowpass2", "Highpass2", "Multiple1", "Multiple2", "Multiple3",
    "Multiple4", "Inverter1", "Inverter2", "Rectifier1", "Rectifier2", "Lag1A", "Lag1B", "Lag2A", "Lag2B", "Seq4",
    "Seq8", "Seq12", "Seq16", "ADSR1", "ADSR2", "ADSR3", "ADSR4", "ModWheel", "PitchWheel", "Velocity", "Key1",
    "Pressure", "Breath", "Gate", "XPress", "BP1", "BP2", "LP6_1", "LP6_2", "LP12_1", "LP12_2", "LP18_1", "LP18_2",
    "LFO1 Tri", "LFO2 Tri", "Quantiser1", "S&H1", "LFO1 Sqr", "LFO2 Sqr", "LFO1 Rnd", "LFO2 Rnd", "Filter3 LP",
    "Filter4 LP", "Filter3 HP", "Filter4 HP", "Filter3 BP", "Filter4 BP", "Map1", "Map2", "Ramp1", "Ramp2", "Key2",
    "Random", "Alternate", "StackIndex"}
MOD_SOURCES = {
    "ModWhl", "PitchW", "CtrlA", "CtrlB", "Gate", "Velocity", "Pressure", "KeyFollow", "KeyFollow2", "Alternate",
    "Random", "StackVoice", "Env1", "Env2", "Env3", "Env4", "LFO1 Tri", "LFO1 Sqr", "LFO1 Rnd", "LFO1 Sine",
    "LFO2 Tri", "LFO2 Sqr", "LFO2 Rnd", "LFO2 Sine", "Ramp1", "Ramp2", "MMap1", "MMap2", "CV1", "CV2"}


def output_kind(source):
    names = {source} | ({ALSO[source]} if source in ALSO else set())
    bus, mod = bool(names & BUS_SOURCES), bool(names & MOD_SOURCES)
    return "Both" if bus and mod else "Mod" if mod else "Bus"


def text_width(text, size=9.0):
    """About how wide DejaVu Sans draws `text` at `size` points: capitals
    and digits 0.66 em, spaces 0.32 em."""
    return sum((0.32 if ch == " " else 0.66) * size for ch in text)


class Cell:
    def __init__(self, kind, width, caption, **kw):
        self.kind, self.caption, self.kw = kind, caption, kw
        # a caption never runs into its neighbour's
        self.w = width if kind in ("toggle", "faders", "steps") else max(width, round(text_width(caption) + 2))


def K(module, parameter, caption):
    return Cell("knob", KNOB_W, caption, module=module, parameter=parameter)


def R(module, parameter, caption):
    """A rotary switch: a stepped knob for a few numbered steps."""
    return Cell("switch", KNOB_W, caption, module=module, parameter=parameter)


def M(module, parameter, caption, w=60, off=None, names=None):
    """A value menu showing the current value name. `off` is the value that
    switches the function off (drawn in the inactive colour); `names` the
    panel's names of the values where they differ from the engine's."""
    return Cell("menu", w, caption, module=module, parameter=parameter, off=off, names=names)


# Switches whose engine values have names of their own; the others read
# "Off" and "On" instead of 0 and 1.
NAMED_SWITCHES = {("VCA1", "AttS"), ("LFO1", "Polar"), ("LFO2", "Polar")}


def T(module, parameter, text, w=40):
    """An on/off button."""
    return Cell("toggle", w, text, module=module, parameter=parameter)


def I(module, parameter, caption):
    """An input socket of the oscillator block's signal bus: a cord into it
    picks the source."""
    return Cell("in", SOCKET_W, caption, module=module, parameter=parameter, takes="Bus")


def IM(module, parameter, caption):
    """An input socket that takes modulation sources."""
    return Cell("in", SOCKET_W, caption, module=module, parameter=parameter, takes="Mod")


def O(source, caption):
    """An output socket for the bus signal named `source`."""
    return Cell("out", SOCKET_W, caption, source=source)


def F(snapshot, w):
    """The sixteen steps of one sequencer snapshot."""
    return Cell("faders", w, "SNAP %d" % snapshot, snapshot=snapshot)


def S(module, w):
    """A mod mapper's step row."""
    return Cell("steps", w, "", module=module)


def row_width(cells):
    return sum(c.w for c in cells) + CELL_GAP * (len(cells) - 1)


class Panel:
    def __init__(self, name, title, rows, min_w=0):
        self.name, self.title, self.rows = name, title, rows
        self.w = max(max(row_width(r) for r in rows) + 2 * PAD, min_w)
        self.h = BAR + PAD + ROW_H * len(rows)


def osc(n):
    m = "Osc%d" % n
    return Panel(m, "OSCILLATOR %d" % n, [
        [K(m, "Tune", "TUNE"), M(m, "TMode", "TUNE MODE", 66), K(m, "Fine", "FINE"), M(m, "FineTy", "FINE MODE"),
         K(m, "Phase", "PHASE"), M(m, "Reset", "RESTART", 52), I(m, "PMSrc", "PM IN"), K(m, "PMDpt", "PM"),
         M(m, "PMRes", "PM RANGE", 66), I(m, "FMSrc", "FM IN"), K(m, "FMDpt", "FM"), M(m, "FMRes", "FM RANGE", 56),
         O("Osc%d raw wave" % n, "RAW")],
        [M(m, "PDWv1", "WAVE 1", 62), M(m, "PDWv2", "WAVE 2", 62), K(m, "PDVal", "SHAPE"), I(m, "PDSrc", "SHP IN"),
         K(m, "PDDpt", "SHP MOD"), M(m, "FType", "FRACTAL", 50, off=0), K(m, "FVal", "FRACT"), I(m, "FSrc", "FRC IN"),
         K(m, "FDpt", "FRC MOD"), M("Cordx", "Map%d" % n, "TABLE", 62), I(m, "VMSc", "LVL IN"), K(m, "VMDpt", "LVL MOD"),
         K(m, "Vol", "LEVEL"), O("Osc%d" % n, "OUT")],
    ])


def filt(n):
    m = "Filt%d" % n
    fm = I if n <= 2 else IM
    cells = [I(m, "FMSrc", "IN"), I(m, "FBSrc", "IN 2"), K(m, "FMDpt", "INPUT"), K(m, "Cutoff", "CUTOFF"),
             K(m, "Res", "RESO"), K(m, "KeyFol", "KEY"), fm(m, "FMSrc1", "FM1 IN"), K(m, "FMDpt1", "FM 1"),
             fm(m, "FMSrc2", "FM2 IN"), K(m, "FMDpt2", "FM 2")]
    if n <= 2:
        cells += [I(m, "ResSrc", "RES IN"), K(m, "ResDpt", "RES MOD"), O("Lowpass%d" % n, "LP"),
                  O("Highpass%d" % n, "HP"), O("BP%d" % n, "BP"), O("LP6_%d" % n, "LP6"), O("LP12_%d" % n, "LP12"),
                  O("LP18_%d" % n, "LP18")]
    else:
        cells += [O("Filter%d LP" % n, "LP"), O("Filter%d HP" % n, "HP"), O("Filter%d BP" % n, "BP")]
    return Panel(m, "FILTER %d" % n, [cells])


def env(n):
    m = "ENV%d" % n
    return Panel(m, "ENVELOPE %d" % n, [[
        K(m, "Atk", "ATTACK"), K(m, "Dec", "DECAY"), K(m, "Sus", "SUSTAIN"), K(m, "FR", "FALL"), K(m, "Rel", "RELEASE"),
        K(m, "Vel", "VELO"), K(m, "FRRng", "F RANGE"), K(m, "Attr", "ATTRACT"),
        IM(m, "RMSrc", "RATE IN"), K(m, "RMod", "RATE MOD"), IM(m, "LMSrc", "LVL IN"), K(m, "LMod", "LVL MOD"),
        T(m, "Snappy", "SNAP"), M(m, "Trig", "TRIGGER", 56, names=TRIGGER_NAMES), O("ADSR%d" % n, "OUT")]])


# The trigger sources by the names of their panels and sockets: the
# sequencer's first two rows are its "1-4" and "5-8" outputs.
TRIGGER_NAMES = ["Gate", "Loop", "LFO 1", "LFO 2", "SEQ 1-4", "SEQ 5-8"]


def lfo(n):
    m = "LFO%d" % n
    return Panel(m, "LFO %d" % n, [[
        M(m, "Sync", "SYNC", 54), K(m, "Rate", "RATE"), IM(m, "FMS1", "RATE IN"), K(m, "FMD1", "RATE MOD"),
        M(m, "Trig", "RESTART", 54), T(m, "Polar", "UNIPOL", 44), K(m, "Sym", "SHAPE"), K(m, "Phse", "PHASE"),
        K(m, "Dly", "DELAY"), IM(m, "DMS1", "DPT IN"), K(m, "DMD1", "DEPTH"),
        O("LFO%d Tri" % n, "TRI"), O("LFO%d Sqr" % n, "SQR"), O("LFO%d Rnd" % n, "RND"), O("LFO%d Sine" % n, "SINE")]])


def ramp(n):
    m = "Ramp%d" % n
    return Panel(m, "RAMP %d" % n, [[K(m, "Up", "UP"), K(m, "Hold", "HOLD"), K(m, "Down", "DOWN"),
                                     K(m, "Rest", "REST"), M(m, "Clock", "TIME", 62), O("Ramp%d" % n, "OUT")]])


def mmap(n):
    m = "MMap%d" % n
    return Panel(m, "MOD MAP %d" % n, [[IM(m, "MSrc", "IN"), S(m, 176), R(m, "Num", "STEPS"),
                                        M(m, "Mode", "MODE", 72), O("Map%d" % n, "OUT")]])


# The four multiples and the two lags share their panels: each cell's
# caption carries its module's number.
def multi(n):
    m = "Multi%d" % n
    return [I(m, "In1A", "%dA IN" % n), I(m, "In1B", "%dA IN2" % n), K(m, "Gain12", "%dA GAIN" % n),
            I(m, "InRM", "%d RING" % n), I(m, "In2A", "%dB IN" % n), I(m, "In2B", "%dB IN2" % n),
            K(m, "Gain34", "%dB GAIN" % n), O("Multiple%d" % n, "%d OUT" % n)]


def lag(n):
    m = "Lag%d" % n
    return [I(m, "Input", "%dA IN" % n), I(m, "Input2", "%dB IN" % n), K(m, "Attack", "%d RISE" % n),
            K(m, "Release", "%d FALL" % n), O("Lag%dA" % n, "%dA OUT" % n), O("Lag%dB" % n, "%dB OUT" % n)]


SEQ_FADERS_W = 16 * 12
SEQ_FADERS_H = ROW_H - 16
PANELS = {
    "seq": Panel("Seq1", "SEQUENCER", [
        [M("Seq1", "Time", "TIME", 50), K("Seq1", "Div", "DIVIDE"), M("Seq1", "gate", "START", 50),
         R("Seq1", "Mul1", "SLOW 4"), R("Seq1", "Mul2", "SLOW 8"), R("Seq1", "Mul3", "SLOW 12"),
         R("Seq1", "Mul4", "SLOW 16"), K("Seq1", "SnMo", "MORPH"), I("Seq1", "SnMS", "MRPH IN"),
         K("Seq1", "SnMD", "MRPH MOD"), O("Seq4", "1-4"), O("Seq8", "5-8"), O("Seq12", "9-12"), O("Seq16", "13-16")],
        [F(1, SEQ_FADERS_W), F(2, SEQ_FADERS_W), F(3, SEQ_FADERS_W), F(4, SEQ_FADERS_W)],
        [F(5, SEQ_FADERS_W), F(6, SEQ_FADERS_W), F(7, SEQ_FADERS_W), F(8, SEQ_FADERS_W)],
    ]),
    "multi": Panel("Multi", "MULTIPLES", [multi(1) + multi(2), multi(3) + multi(4)]),
    "lags": Panel("Lags", "LAGS", [lag(1), lag(2)]),
    "util": Panel("Util", "UTILITIES", [
        [I("Cordx", "InvSrc1", "INV1 IN"), O("Inverter1", "INV 1"), I("Cordx", "InvSrc2", "INV2 IN"),
         O("Inverter2", "INV 2"), I("Cordx", "RecSrc1", "RECT1 IN"), O("Rectifier1", "RECT 1"),
         I("Cordx", "RecSrc2", "RECT2 IN"), O("Rectifier2", "RECT 2"), I("Cordx", "SHSrc1", "S&H IN"),
         I("Cordx", "SHTrg1", "S&H TRG"), O("S&H1", "S&H"), I("Cordx", "Qtz1S", "QNT IN"),
         K("Cordx", "Qtz1", "Q STEPS"), O("Quantiser1", "QNT")],
        [O("Key1", "KEY"), O("Key2", "KEY 2"), O("Velocity", "VELO"), O("Gate", "GATE"), O("ModWheel", "WHEEL"),
         O("PitchWheel", "BEND"), O("Pressure", "PRESS"), O("Breath", "BREATH"), O("XPress", "EXPR"),
         O("CtrlA", "CTRL A"), O("CtrlB", "CTRL B"), O("Random", "RAND"), O("Alternate", "ALT"),
         O("StackIndex", "STACK"), O("Current", "ONE"), O("Pink", "PINK"), O("White", "WHITE"),
         K("Cordx", "VtoD", "VIBRATO")],
    ]),
    "out": Panel("Output", "OUTPUT", [
        [I("Cordx", "OutSrc1", "LEFT"), I("Cordx", "Out1B", "LEFT 2"), I("Cordx", "OutSrc2", "RIGHT"),
         I("Cordx", "Out2B", "RIGHT 2"), K("VCA1", "Vol", "VCA 1"), K("VCA1", "PanDpt", "PAN 1"),
         K("VCA2", "Vol", "VCA 2"), K("VCA2", "PanDpt", "PAN 2"), K("main", "CcOp", "MAIN")],
        [I("Cordx", "CVSrc1", "CV1 IN"), O("CV1", "CV 1"), I("Cordx", "CVSrc2", "CV2 IN"), O("CV2", "CV 2"),
         IM("VCA1", "VCA", "VCA1 IN"), IM("VCA1", "PanSrc", "PAN1 IN"), IM("VCA2", "VCA", "VCA2 IN"),
         IM("VCA2", "PanSrc", "PAN2 IN"), T("VCA1", "AttS", "SOFT", 40)],
    ]),
    "voice": Panel("Voice", "VOICES", [
        [M("VCC", "Voices", "VOICES", 40), M("VCC", "Voicing", "STACK", 36), M("VCC", "Mode", "MODE", 50),
         M("VCC", "Prior", "PRIORITY", 52), M("VCC", "Trsp", "TRANSP", 40), K("VCC", "FTun", "TUNE"),
         M("VCC", "PortaM", "GLIDE", 40), K("VCC", "Porta", "TIME"), K("VCC", "Porta2", "TIME 2"),
         K("VCC", "PRange", "RANGE"), M("VCC", "PB", "BEND UP", 44), M("VCC", "PBD", "BEND DN", 44),
         T("VCC", "Drft", "DRIFT", 40)],
    ]),
    # DRIVE ("FiltSat"), PRE ("FiltPr") and TUNE ("FTTmp") are kept with the
    # patch but the filter section does not read them: no control for them.
    "fsetup": Panel("FiltSetup", "FILTER SETUP", [
        [M("Cordx", "FiltLk", "LINK", 56), M("Cordx", "FiltHP", "DC CUT", 44), M("Cordx", "Qly", "QUALITY", 56)]]),
    "dist": Panel("Dist1", "DISTORTION", [[
        M("Dist1", "Type", "TYPE", 84), K("Dist1", "Input", "DRIVE"), K("Dist1", "PreTilt", "PRE TILT"),
        K("Dist1", "CntFreq", "FREQ"), K("Dist1", "PstTilt", "POST TLT"), M("Dist1", "PostFlt", "POST", 84),
        K("Dist1", "Low", "LOW"), K("Dist1", "High", "HIGH"), K("Dist1", "Output", "OUTPUT")]]),
    "rev": Panel("SpRev1", "SPRING REVERB", [[
        K("SpRev1", "Drive", "DRIVE"), K("SpRev1", "Tone", "TONE"), K("SpRev1", "Tension", "TENSION"),
        K("SpRev1", "Decay", "DECAY"), K("SpRev1", "Shake", "SHAKE"), K("SpRev1", "Width", "WIDTH"),
        K("SpRev1", "Dry", "DRY"), K("SpRev1", "Wet", "WET")]]),
    "delay": Panel("Delay1", "DELAY", [[
        K("Delay1", "LDel", "LEFT"), K("Delay1", "CDel", "CENTRE"), K("Delay1", "RDel", "RIGHT"),
        K("Delay1", "FeedB", "FDBK"), K("Delay1", "HP", "LO CUT"), K("Delay1", "LP", "HI CUT"),
        K("Delay1", "Wow", "WOW"), K("Delay1", "SVol", "SIDES"), K("Delay1", "CVol", "MIDDLE"),
        K("Delay1", "Dry", "DRY")]]),
    "phaser": Panel("Phase1", "PHASER", [[
        M("Phase1", "Type", "TYPE", 56), K("Phase1", "Rate", "RATE"), T("Phase1", "Sync", "SYNC"),
        K("Phase1", "Phase", "PHASE"), K("Phase1", "Stereo", "STEREO"), K("Phase1", "FB", "FDBK"),
        K("Phase1", "Depth", "DEPTH"), K("Phase1", "Center", "CENTRE"), K("Phase1", "Wet", "WET")]]),
}
for i in range(1, 5):
    PANELS["osc%d" % i] = osc(i)
    PANELS["filt%d" % i] = filt(i)
    PANELS["env%d" % i] = env(i)
for i in range(1, 3):
    PANELS["lfo%d" % i] = lfo(i)
    PANELS["ramp%d" % i] = ramp(i)
    PANELS["mmap%d" % i] = mmap(i)

# Shelves: each entry is a column of panels stacked top to bottom.
SHELVES = [
    [["osc1"], ["osc2"], ["lags"]],
    [["osc3"], ["osc4"], ["fsetup"]],
    [["filt1"], ["filt2"], ["scope"]],
    [["filt3"], ["filt4"], ["mmap1"]],
    [["env1"], ["env2"]],
    [["env3"], ["env4"]],
    [["lfo1"], ["lfo2"], ["ramp1"]],
    [["seq"], ["multi"], ["fxorder"]],
    [["util"], ["out"]],
    [["dist"], ["rev"], ["delay"], ["ramp2"]],
    [["phaser"], ["mmap2"], ["voice"]],
]


class GridPanel(Panel):
    def __init__(self):
        self.name, self.title, self.rows = "FxOrder", "EFFECT ORDER", []
        self.w, self.h = 160, BAR + PAD + 2 * ROW_H


PANELS["fxorder"] = GridPanel()
CORD_COLOURS = ["e8943aff", "5fb4e8ff", "7bc86cff", "e06c9fff", "e8d25fff", "a98be8ff"]


TOO_WIDE = []


def layout(top, width):
    """Places every panel: answers {key: (x, y, w, h)} and the bottom."""
    placed = {}
    y = top
    for shelf in SHELVES:
        heights = [sum(PANELS[k].h for k in col) + GAP * (len(col) - 1) for col in shelf]
        widths = [max(PANELS[k].w for k in col) for col in shelf]
        shelf_h = max(heights)
        spare = width - sum(widths) - GAP * (len(shelf) - 1)
        if spare < 0:
            TOO_WIDE.append("shelf %s is %d points too wide" % ([c[0] for c in shelf], -spare))
        x = MARGIN
        for i, col in enumerate(shelf):
            # the spare width goes to the panels, in proportion
            w = widths[i] + spare * widths[i] / sum(widths)
            cy = y
            for k in col:
                h = PANELS[k].h if len(col) > 1 else shelf_h
                if k == col[-1]:
                    h = y + shelf_h - cy
                placed[k] = (x, cy, w, h)
                cy += h + GAP
            x += w + GAP
        y += shelf_h + GAP
    return placed, y - GAP


def emit_cell(c, name_prefix, x, y, parent):
    kw = c.kw
    if c.kind in ("knob", "switch"):
        n = kw["module"] + kw["parameter"]
        rotary_cell(n, kw["module"], kw["parameter"], x + (c.w - KNOB_D) / 2, y + (ZONE - KNOB_D) / 2, parent,
                    c.kind == "switch")
    elif c.kind == "menu":
        n = kw["module"] + kw["parameter"]
        control("Display", n, x, y + 5, c.w, 18, parent)
        # a value is drawn in the inactive colour only where it switches the
        # function off; a menu without such a value has no inactive colour
        colours(n, "skWell", "skPanelEdge", "skText", "none" if kw["off"] is None else "skCaption")
        if kw["off"]:
            prop(n, "inactiveValue", "%d" % kw["off"])
        if kw["names"]:
            prop(n, "valueNames", "|".join(kw["names"]))
        prop(n, "FontSize", "9.00")
        prop(n, "FontAlignment", "center")
        prop(n, "FontVAlignment", "center")
        param(n, "integer", kw["module"], kw["parameter"])
    elif c.kind == "toggle":
        n = kw["module"] + kw["parameter"]
        control("Button On-Off", n, x, y + 5, c.w, 18, parent)
        colours(n, "skButton", "skPanelEdge", "none", "skButtonOn", "none")
        caption(n, c.caption)
        named = (kw["module"], kw["parameter"]) in NAMED_SWITCHES
        param(n, "Button Value", kw["module"], kw["parameter"], None if named else "onoff")
        label(n + "Text", c.caption, 0, 0, c.w, 18, n, size=9, colour="skText", bold=True)
        return
    elif c.kind == "in":
        n = kw["module"] + kw["parameter"]
        control("Wire In", n, x + (c.w - SOCKET_D) / 2, y + (ZONE - SOCKET_D) / 2, SOCKET_D, SOCKET_D, parent)
        colours(n, "none", "none", "none", "none")
        prop(n, "graphics", "SocketIn" + kw["takes"], 0)
        param(n, "Wire Param", kw["module"], kw["parameter"])
        if n == WIRE_BOSS:
            param(n, "WireSeqText", "Cordx", "WSeq")
            param(n, "WireColourText", "Cordx", "Cmap")
    elif c.kind == "out":
        n = "Wire@" + kw["source"]
        control("Wire Out", n, x + (c.w - SOCKET_D) / 2, y + (ZONE - SOCKET_D) / 2, SOCKET_D, SOCKET_D, parent)
        colours(n, "none", "none", "none")
        prop(n, "graphics", "SocketOut" + output_kind(kw["source"]), 0)
        if kw["source"] in ALSO:
            prop(n, "Also", ALSO[kw["source"]])
    elif c.kind == "faders":
        n = "Seq1Snap%d" % kw["snapshot"]
        control("FaderBox16", n, x, y + 2, c.w, SEQ_FADERS_H, parent)
        # the face shows the sixteen step tracks and their zero line, so a
        # snapshot of zeros still shows its steps
        colours(n, "none", "skPanelEdge", "skAccent", "skText")
        prop(n, "graphics", "StepTracks", 0)
        for step in range(1, 17):
            param(n, "Value %d" % step, "Seq1", "V%d_%d" % (kw["snapshot"], step))
    elif c.kind == "steps":
        n = kw["module"] + "Steps"
        control("GenericStep", n, x, y + 1, c.w, ROW_H - 4, parent)
        colours(n, "skWell", "skPanelEdge", "skAccent", "skAccentDim", "skCaption", "skDot", "skText", "skAccentDim")
        caption(n, "MAP STEPS")
        prop(n, "dot size", "3.00")
        param(n, "Steps", kw["module"], "Stps")
        param(n, "NumSteps", kw["module"], "Num")
        param(n, "Meter", kw["module"], "Run")
        return
    if c.caption:
        caption(n, c.caption)
        label(n + "Cap", c.caption, x - CELL_GAP / 2, y + ZONE, c.w + CELL_GAP, 12, parent)


def rotary_cell(name, module, parameter, x, y, parent, stepped):
    control("Rotary Switch" if stepped else "Knob", name, x, y, KNOB_D, KNOB_D, parent)
    prop(name, "graphics", "KnobFace", 0)
    prop(name, "graphics", "KnobArc", 1)
    prop(name, "graphics", "KnobTick", 2)
    param(name, "Knob Value", module, parameter)
    if not stepped:
        prop(name, "pointerNeedsRotation", "NO")


def emit_panel(key, x, y, w, h):
    p = PANELS[key]
    pane = p.name + "Panel"
    control("Pane", pane, x, y, w, h, "Main")
    colours(pane, "skPanel", "skPanelEdge")
    caption(pane, p.title)
    control("Pane", pane + "Bar", 1, 1, w - 2, BAR - 1, pane)
    colours(pane + "Bar", "skTitleBar", "none")
    label(pane + "Title", p.title, 8, 1, w - 16, BAR - 2, pane, size=10, colour="skAccent", bold=True, align="left")
    if key == "fxorder":
        emit_fx_grid(pane, w, h)
        return
    if key == "scope":
        control("DataGraph", "Scope", PAD, BAR + 4, w - 2 * PAD, h - BAR - 10, pane)
        colours("Scope", "skWell", "skPanelEdge", "skTrace", "skAccentDim", "none", "skGrid", "skAccentDim",
                "skAccentDim")
        param("Scope", "Oscilloscope", "Scope1", "Plot")
        param("Scope", "DoUpdate", "Scope1", "upd")
        return
    for r, cells in enumerate(p.rows):
        # a row's spare width goes between its cells
        spare = w - 2 * PAD - row_width(cells)
        gap = CELL_GAP + (spare / (len(cells) - 1) if len(cells) > 1 else 0)
        gap = min(gap, CELL_GAP + 10)
        cx = PAD
        cy = BAR + PAD / 2 + r * ROW_H + (h - p.h) / (2 * max(1, len(p.rows)))
        for c in cells:
            emit_cell(c, p.name, cx, cy, pane)
            cx += c.w + gap


def emit_fx_grid(pane, w, h):
    control("Grid", "FxGrid", PAD, BAR + 4, w - 2 * PAD, h - BAR - 10, pane)
    colours("FxGrid", "skWell", "skPanelEdge", "none", "skCable1", "skText", "skModule", "skModuleEdge", "none",
            "skModuleSel", "skText", "skCaption", "skModuleOff", "none", "skTrack", "none", "none", "none",
            "skCable1", "skCable2", "skCable1", "skCable2")
    # four rows of 25 points (a pin, the module, a pin, a gap) inside the well
    for k, v in [("ModuleWitdh", "96"), ("ModuleHeight", "14"), ("PinWidth", "4"), ("PinHeight", "3"),
                 ("PinDistance", "12"), ("DistanceH", "20"), ("DistanceV", "3"), ("MarginH", "8"), ("MarginV", "4"),
                 ("TextFontSize", "9")]:
        prop("FxGrid", k, v)
    prop("FxGrid", "Is Effect", "YES")
    # the modules by the names their panels carry
    prop("FxGrid", "Display Names", "YES")
    prop("FxGrid", "graphics", "PinIn", 7)
    prop("FxGrid", "graphics", "PinOut", 8)
    param("FxGrid", "Grid Structure", "FXGrid", "Grid")


WIRE_BOSS = "Filt1FMSrc"


class ScopePanel(Panel):
    def __init__(self):
        self.name, self.title, self.rows = "Scope", "SCOPE", []
        self.w, self.h = 176, BAR + PAD + ROW_H


PANELS["scope"] = ScopePanel()
HEADER_H = 40
PLACED, BOTTOM = layout(HEADER_H + GAP, W - 2 * MARGIN)
H = BOTTOM + MARGIN
if TOO_WIDE or H > 1000:
    for k_, p_ in sorted(PANELS.items(), key=lambda kv: -kv[1].h):
        print(k_, round(p_.w), p_.h, len(p_.rows))
    raise SystemExit("\n".join(TOO_WIDE + ["height %d" % H]))

control("Pane", "Main", 0, 0, W, H, "root")
colours("Main", "skBack", "none")

# Header --------------------------------------------------------------------
control("Pane", "Header", 0, 0, W, HEADER_H, "Main")
colours("Header", "skHeader", "skPanelEdge")
control("Pane", "LogoMark", MARGIN, 7, 26, 26, "Header")
colours("LogoMark", "none", "none")
prop("LogoMark", "graphics", "Logo", 0)
label("ProductName", "VELORIN", MARGIN + 32, 4, 130, 32, "Header", size=18, colour="skText", bold=True,
      align="left")
# The info display sits in a well of its own, its text inset from the edge.
control("Pane", "InfoWell", 392, 4, 400, 32, "Header")
colours("InfoWell", "skWell", "skPanelEdge")
control("InfoDisplay", "InfoDisplay", 10, 2, 380, 28, "InfoWell")
colours("InfoDisplay", "none", "none", "skText")
prop("InfoDisplay", "FontSize", "10.00")
prop("InfoDisplay", "topOffset", "0.26")
button("UndoButton", "UNDO", 806, 8, 52, 24, "Header", action="756E646F", push=True)
button("RedoButton", "REDO", 864, 8, 52, 24, "Header", action="7265646F", push=True)
# GUI size: a small knob on the core's scale step and its value as text.
caption("Header", "EDITOR")
rotary("GuiScaleKnob", "PCore", "GScale", W - 340, 6, 28, "Header")
caption("GuiScaleKnob", "GUI SIZE")
label("GuiScaleCap", "GUI SIZE", W - 308, 4, 60, 32, "Header", size=9, align="left")
button("MidiButton", "MIDI", W - 236, 8, 52, 24, "Header", pane="MidiOVL")
button("LearnButton", "LEARN", W - 176, 8, 56, 24, "Header", pane="MidiLearnPane")
button("HelpButton", "?", W - 112, 8, 28, 24, "Header", action="5F776562")

for key, (px, py, pw, ph) in PLACED.items():
    emit_panel(key, px, py, pw, ph)

# Overlays --------------------------------------------------------------------------------
def overlay_layer(name):
    """An overlay pane lies in the top layer above the cords, which would
    otherwise run across it (the MIDI learn cover, at 30, stays above)."""
    prop(name, "Z Layer", "20")


# The table sizes itself to its rows and its "Add" / "Delete All" row below
# them (about 280 points from its top): the pane holds all of it.
control("Pane", "MidiOVL", 300, 48, 680, 324, "Main")
colours("MidiOVL", "skHeader", "skAccentDim")
prop("MidiOVL", "hideOnInit", "YES")
overlay_layer("MidiOVL")
# The table is the pane's first child: showing a pane tells its first child
# (which hides the other overlays then) and sets the later ones directly.
control("MidiAssignMenu", "MidiAssignMenu", 12, 28, 656, 236, "MidiOVL")
colours("MidiAssignMenu", "skWell", "skPanelEdge", "skText", "skPanel", "skPanelEdge", "skCaption", "skAccent",
        "skPanel", "skTrack", "skAccent", "skButtonOn", "skText", "skPanel")
label("MidiOVLTitle", "MIDI ASSIGNMENTS", 12, 6, 300, 16, "MidiOVL", size=10, colour="skAccent", bold=True,
      align="left")
control("MidiLearnPane", "MidiLearnPane", 0, 48, W, H - 48, "Main")
colours("MidiLearnPane", "skCover", "skAccent")
prop("MidiLearnPane", "hideOnInit", "YES")
control("Pane", "GeneralLinkOVL", 300, 48, 680, 300, "Main")
colours("GeneralLinkOVL", "skHeader", "skPanelEdge")
prop("GeneralLinkOVL", "hideOnInit", "YES")
overlay_layer("GeneralLinkOVL")


# ---------------------------------------------------------------------------
# Preset browser: the header's preset buttons, the browser overlay and the
# tag pane. The browser finds its children by their "_" names; its three
# columns are vertical stacks that it sizes in 16-point rows.
ROW = 16
BAR = 24  # the height of a column's header row


def stack(name, x, y, w, h, parent, horizontal=False, flex_h=True, flex_v=False, spacing=4, margin=0):
    control("Layout-Stack", name, x, y, w, h, parent)
    colours(name, "none", "none")
    prop(name, "orientation", "horizontal" if horizontal else "vertical")
    prop(name, "spacing", "%.2f" % spacing)
    prop(name, "margin H", "%.2f" % margin)
    prop(name, "margin V", "%.2f" % margin)
    flexible(name, flex_h, flex_v)


def flexible(name, h, v):
    prop(name, "Resize Type H", "Flexible" if h else "Fixed")
    prop(name, "Resize Type V", "Flexible" if v else "Fixed")


def browser_button(name, text, w, parent, action=None):
    button(name, text, 0, 0, w, BAR, parent, action=action)


# The header, between the product name and the info well.
button("PresetsButton", "PRESETS", 196, 8, 76, 24, "Header", pane="PresetBrowserOVL")
button("PrevPresetButton", "<", 278, 8, 24, 24, "Header", action="70767072", push=True)
button("NextPresetButton", ">", 304, 8, 24, 24, "Header", action="6E657072", push=True)
control("PresetSaver", "PatchSaver", 334, 8, 48, 24, "Header")
colours("PatchSaver", "skButton", "skPanelEdge", "skText", "skButtonOn", "skText")
label("PatchSaverText", "SAVE", 0, 0, 48, 24, "PatchSaver", size=9, colour="skText", bold=True)

BX, BY, BW, BH = 12, 52, W - 24, 600
BT = 24  # the title row, beside the overlay's close box
control("Pane", "PresetBrowserOVL", BX, BY, BW, BH, "Main")
colours("PresetBrowserOVL", "skHeader", "skAccentDim")
prop("PresetBrowserOVL", "hideOnInit", "YES")
overlay_layer("PresetBrowserOVL")
# The browser is the pane's first child: showing the pane tells it first,
# and it takes its revert point then.
control("PresetBrowser", "PresetBrowser", 0, BT, BW, BH - BT, "PresetBrowserOVL")
colours("PresetBrowser", "none", "none", "skWell", "skPanelEdge", "skCaption", "none", "skWell", "skAccent",
        "skText", "skButtonOn")
prop("PresetBrowser", "columns", "4")
prop("PresetBrowser", "spacing", "8.00")
prop("PresetBrowser", "margin H", "12.00")
prop("PresetBrowser", "margin V", "8.00")
CH = BH - BT - 16  # the columns' height: whole rows inside the margins

# Column 1: the mode switch, the displayed root, then the folder tree or
# the tag filter.
stack("_PresetManagerStack", 12, 8, 280, CH, "PresetBrowser", flex_v=True)
stack("_ModeRow", 0, 0, 280, BAR, "_PresetManagerStack", horizontal=True)
browser_button("_DirectoryButton", "DIRECTORY", 130, "_ModeRow")
browser_button("_SearchButton", "SEARCH", 130, "_ModeRow")
stack("_DisplayRootStack", 0, 0, 280, 20, "_PresetManagerStack", horizontal=True)
button("_FolderUpButton", "UP", 0, 0, 36, 20, "_DisplayRootStack", action="666F6C55", push=True)
control("Label", "_DisplayPathLabel", 0, 0, 200, 20, "_DisplayRootStack")
colours("_DisplayPathLabel", "none", "skAccent")
prop("_DisplayPathLabel", "FontSize", "10.00")
prop("_DisplayPathLabel", "FontAlignment", "left")
prop("_DisplayPathLabel", "FontVAlignment", "center")
prop("_DisplayPathLabel", "text truncation", "left")
flexible("_DisplayPathLabel", True, False)
button("_ClearFolderButton", "X", 0, 0, 24, 20, "_DisplayRootStack", action="636C6546", push=True)
stack("_PresetManagerFrameStack", 0, 0, 280, 400, "_PresetManagerStack", flex_v=True, spacing=0)
control("PresetManager", "_PresetManagerView", 0, 0, 280, 400, "_PresetManagerFrameStack")
colours("_PresetManagerView", "skWell", "skText", "skButtonOn", "skText", "skPanelEdge", "skTrack")
flexible("_PresetManagerView", True, True)
stack("_TagFilterFrameStack", 0, 0, 280, 400, "_PresetManagerStack", flex_v=True, spacing=0)
control("TagFilter", "_TagFilterView", 0, 0, 280, 400, "_TagFilterFrameStack")
colours("_TagFilterView", "skWell", "none", "skTitleBar", "skAccent", "none", "skPanelEdge", "skPanelEdge",
        "skButton", "skPanelEdge", "skCaption", "skButtonOn", "skAccent", "skText", "skAccentDim", "skAccent",
        "skText", "skWell", "skPanelEdge", "skTrack", "skPanel", "skButton", "skPanelEdge", "skText", "skButtonOn")
prop("_TagFilterView", "graphics", "TagDelete", 3)
prop("_TagFilterView", "graphics", "TagTriangleOpen", 4)
prop("_TagFilterView", "graphics", "TagTriangleClosed", 5)
flexible("_TagFilterView", True, True)

# Column 2: the search field and the database indicator over the presets,
# the revert point below them.
stack("_PresetSelectorStack", 300, 8, 600, CH, "PresetBrowser", flex_v=True)
stack("_SearchRow", 0, 0, 600, BAR, "_PresetSelectorStack", horizontal=True)
control("TextInput", "_SearchTextInput", 0, 0, 400, BAR, "_SearchRow")
colours("_SearchTextInput", "skWell", "skPanel", "skText", "skCaption", "skCaption", "skCaption", "skAccent")
prop("_SearchTextInput", "FontSize", "11.00")
prop("_SearchTextInput", "FontAlignment", "left")
prop("_SearchTextInput", "empty string replace", "Search presets")
flexible("_SearchTextInput", True, False)
control("StateButton", "_DatabaseUpdateIndicator", 0, 0, 56, BAR, "_SearchRow")
prop("_DatabaseUpdateIndicator", "FontSize", "9.00")
browser_button("_ViewMenuButtonPS", "VIEW", 56, "_SearchRow")
control("PresetSelector", "_PresetSelectorView", 0, 0, 600, 400, "_PresetSelectorStack")
colours("_PresetSelectorView", "skWell", "skText", "skButtonOn", "skText", "skPanelEdge", "skTrack", "skAccent",
        "skText", "none", "skButtonOn", "skCaption", "skCaption", "none", "skButtonOn")
prop("_PresetSelectorView", "ScrollType", "auto")
flexible("_PresetSelectorView", True, True)
stack("_RestoreRow", 0, 0, 600, BAR, "_PresetSelectorStack", horizontal=True)
control("Label", "_RestoreLabel", 0, 0, 400, BAR, "_RestoreRow")
colours("_RestoreLabel", "none", "skCaption")
prop("_RestoreLabel", "FontSize", "10.00")
prop("_RestoreLabel", "FontAlignment", "right")
prop("_RestoreLabel", "FontVAlignment", "center")
flexible("_RestoreLabel", True, False)
browser_button("_RestoreButton", "RESTORE", 84, "_RestoreRow")

# Column 3: the preset inspector, shown from the view menu.
stack("_PresetInspectorStack", 908, 8, 300, CH, "PresetBrowser", flex_v=True)
stack("_InspectorRow", 0, 0, 300, BAR, "_PresetInspectorStack", horizontal=True)
control("Label", "_InspectorTitle", 0, 0, 200, BAR, "_InspectorRow")
colours("_InspectorTitle", "none", "skAccent")
prop("_InspectorTitle", "labeltext", "PRESET INFO")
prop("_InspectorTitle", "FontSize", "10.00")
prop("_InspectorTitle", "FontAlignment", "left")
prop("_InspectorTitle", "font", "DejaVuSans-Bold")
flexible("_InspectorTitle", True, False)
browser_button("_ViewMenuButtonPI", "VIEW", 56, "_InspectorRow")
control("PresetInspector", "_PresetInspectorView", 0, 0, 300, 400, "_PresetInspectorStack")
colours("_PresetInspectorView", "skWell", "none", "skTitleBar", "skAccent", "none", "skPanelEdge", "skButton",
        "skPanelEdge", "skCaption", "none", "skText", "none", "skCaption", "none", "skText", "skWell", "skPanelEdge",
        "skTrack")
prop("_PresetInspectorView", "graphics", "TagTriangleOpen", 1)
prop("_PresetInspectorView", "graphics", "TagTriangleClosed", 2)
for port, parameter in (("Name", "PFile"), ("Path", "PFold"), ("Author", "MetaA"), ("Description", "MetaD"),
                        ("Usage", "MetaH"), ("Category", "MetaCat"), ("Features", "MetaF"),
                        ("Character", "MetaCha"), ("Bank", "MetaB")):
    param("_PresetInspectorView", port, "PCore", parameter)
flexible("_PresetInspectorView", True, True)
# The overlay's title, after the browser (its first child).
label("PresetBrowserTitle", "PRESETS", 12, 6, 300, 16, "PresetBrowserOVL", size=10, colour="skAccent", bold=True,
      align="left")

# The tag pane: the current preset's categories as cells to click (opened
# from the patch saver's menu).
control("Pane", "TagPane", 300, 48, 680, 148, "Main")
colours("TagPane", "skHeader", "skAccentDim")
prop("TagPane", "hideOnInit", "YES")
overlay_layer("TagPane")
control("PresetTagger", "CategoryTagger", 12, 28, 656, 108, "TagPane")
colours("CategoryTagger", "skWell", "skPanelEdge", "skCaption", "skButtonOn", "skText")
prop("CategoryTagger", "Rows", "6")
param("CategoryTagger", "meta text", "PCore", "MetaCat")
label("TagPaneTitle", "CATEGORIES OF THIS PRESET", 12, 6, 400, 16, "TagPane", size=10, colour="skAccent", bold=True,
      align="left")

# Curves overlay -----------------------------------------------------------------
# The curve editor with its tool palette and zoom slider, opened from the
# header. No engine module of this product takes a curve (no oscillator
# loads a wavetable), so the product's panel leaves it out: what it edits
# would reach nothing. Its lines go to a test fixture that adds them to the
# product's script, where the editor stays tested.
curves_start, late_start = len(lines), len(late)
button("CurvesButton", "CURVES", 930, 8, 68, 24, "Header", pane="SplineEditorOVL")
CURVES_W, CURVES_H = 900, 520
control("Pane", "SplineEditorOVL", (W - CURVES_W) / 2, 48, CURVES_W, CURVES_H, "Main")
colours("SplineEditorOVL", "skHeader", "skAccentDim")
prop("SplineEditorOVL", "hideOnInit", "YES")
overlay_layer("SplineEditorOVL")
label("SplineEditorTitle", "CURVES", 12, 6, 300, 16, "SplineEditorOVL", size=10, colour="skAccent", bold=True,
      align="left")
CURVE_EDIT_W = 520
control("UnoSplineWave", "CurveEditor", 12, 28, CURVE_EDIT_W, CURVES_H - 28 - 40, "SplineEditorOVL")
# Background, Border, Grid, Loop, Dot, DotSelect, DotShadow, Line, LineSelect,
# LineHilite, LineShadow, Knots, MorphVectors, SelectRect, ToolTipText,
# ToolTipBG, GuideCurve1..3, GridThick, GridLabel, GridBand, RegionBack,
# RegionSelect, RegionLine, X_Meter.
colours("CurveEditor", "skWell", "skPanelEdge", "skGrid", "skAccentDim", "skDot", "skAccent", "none", "skTrace",
        "skAccent", "skText", "none", "skText", "skModuleSel", "skAccentDim", "skText", "skTitleBar", "skCable2",
        "skModuleSel", "skCaption", "skGridMajor", "skCaption", "skPanel", "skPanel", "skAccentDim", "skAccent",
        "skAccent")
control("RangeSlider", "CurveZoom", 12, CURVES_H - 32, CURVE_EDIT_W, 18, "SplineEditorOVL")
colours("CurveZoom", "skWell", "skPanelEdge", "skAccent", "skAccentDim")
prop("CurveZoom", "Vertical", "NO")
prop("CurveZoom", "Drag Middle", "YES")
prop("CurveZoom", "client", "CurveEditor")
CURVE_PAL_X = 12 + CURVE_EDIT_W + 12
control("Palette", "CurvePalette", CURVE_PAL_X, 28, CURVES_W - CURVE_PAL_X - 12, CURVES_H - 28 - 14,
        "SplineEditorOVL")
# Background, Border, HeaderBack, CellBack, CellBackSelect, HeaderText,
# CellText, CellTextSelect.
colours("CurvePalette", "skWell", "skPanelEdge", "skTitleBar", "skButton", "skButtonOn", "skCaption", "skText",
        "skText")
for k, v in [("Heading Height", "16"), ("Heading Font Size", "9"), ("Label Font Size", "9"), ("Menu Font Size", "9"),
             ("Integer Font Size", "9"), ("Cell Width", "50"), ("Cell Height", "18"), ("Margin X", "2"),
             ("Margin Y", "2"), ("Default Cell Span X", "2")]:
    prop("CurvePalette", k, v)
prop("CurvePalette", "client", "CurveEditor")


def curve_shape_svg(segments):
    """A shape for the editor's shape tool: cubic segments in the unit
    square (y up), drawn into a 100-unit picture (y down)."""
    def pt(x, y):
        return "%g %g" % (round(100 * x, 2), round(100 * (1 - y), 2))
    d = "M " + pt(*segments[0][0])
    for _, c1, c2, end in segments:
        d += " C %s %s %s" % (pt(*c1), pt(*c2), pt(*end))
    return ("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100' viewBox='0 0 100 100'>\n"
            "<path id='Shape' fill='none' stroke='#000000' stroke-width='2' d='%s'/>\n</svg>\n" % d)


def line_seg(a, b):
    return (a, (a[0] + (b[0] - a[0]) / 3, a[1] + (b[1] - a[1]) / 3),
            (a[0] + 2 * (b[0] - a[0]) / 3, a[1] + 2 * (b[1] - a[1]) / 3), b)


# Every shape falls from the top left to the bottom right of its cell; the
# shape tool flips them to the direction of the drag.
TOP, BOTTOM = (0.0, 1.0), (1.0, 0.0)
CURVE_SHAPES = [
    [line_seg(TOP, BOTTOM)],
    [(TOP, (0.10, 0.40), (0.40, 0.0), BOTTOM)],
    [(TOP, (0.60, 1.0), (0.90, 0.60), BOTTOM)],
    [(TOP, (0.50, 1.0), (0.50, 0.0), BOTTOM)],
    [(TOP, (0.85, 1.0), (0.15, 0.0), BOTTOM)],
    [(TOP, (0.02, 0.20), (0.20, 0.02), BOTTOM)],
    [(TOP, (0.80, 0.98), (0.98, 0.80), BOTTOM)],
    [(TOP, (0.25, 1.0), (0.25, 0.5), (0.5, 0.5)), ((0.5, 0.5), (0.75, 0.5), (0.75, 0.0), BOTTOM)],
    [(TOP, (0.55, 1.0), (1.0, 0.55), BOTTOM)],
    [(TOP, (0.0, 0.45), (0.45, 0.0), BOTTOM)],
    [line_seg(TOP, (0.3, 1.0)), ((0.3, 1.0), (0.65, 1.0), (0.65, 0.0), BOTTOM)],
    [(TOP, (0.35, 1.0), (0.35, 0.0), (0.7, 0.0)), line_seg((0.7, 0.0), BOTTOM)],
]
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures", "editor")
os.makedirs(os.path.join(FIXTURES, "Images"), exist_ok=True)
for i, segments in enumerate(CURVE_SHAPES):
    with open(os.path.join(FIXTURES, "Images", "Curve_Shape%d.svg" % (i + 1)), "w") as f:
        f.write(curve_shape_svg(segments))
curves = lines[curves_start:]
del lines[curves_start:]
curves += ["PROPERTY control='%s' name='%s' id='%d' value='%s'" % (n, k, i, v) for n, k, v, i in late[late_start:]]
del late[late_start:]
with open(os.path.join(FIXTURES, "Scripts", "CurvesOverlay.txt"), "w") as f:
    f.write("// The curve editor's overlay, added to the end of the product's script by the tests.\n"
            "// Written by data/make_skin.py; edit that and run it again.\n")
    f.write("\n".join(curves) + "\n")

for args in late:
    prop(*args)

# The reader knows the script whole by its count and its end line: cut at
# any byte, a line boundary included, it lacks the end.
lines.insert(2, "//#lines %d" % (len(lines) + 2))
lines.append("//#end")
with open(os.path.join(HERE, "Scripts", "Velorin.txt"), "w") as f:
    f.write("\n".join(lines) + "\n")


# ---------------------------------------------------------------------------
# Images (drawn at twice the point size for sharp edges at larger scales)
def write_png(path, w, h, pixel):
    raw = bytearray()
    for yy in range(h):
        raw.append(0)
        for xx in range(w):
            raw.extend(pixel(xx + 0.5, yy + 0.5))
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xffffffff)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def clamp(v):
    return max(0, min(255, int(round(v))))


def over(dst, src):
    """src over dst, both straight (r, g, b, a) with a in 0..1."""
    sa = src[3]
    da = dst[3] * (1 - sa)
    a = sa + da
    if a <= 0:
        return (0, 0, 0, 0)
    return tuple((src[i] * sa + dst[i] * da) / a for i in range(3)) + (a,)


def cover(d, edge):
    """Coverage of a pixel at signed distance d inside (negative) an edge."""
    return max(0.0, min(1.0, 0.5 - d / edge))


def radial(size, paint):
    """A pixel function over polar coordinates from the image's centre:
    paint(dx, dy, r, angle) answers straight (r, g, b, a), r in image sizes,
    the angle in degrees clockwise from straight up."""
    c = size / 2
    def px(x, y):
        dx, dy = x - c, y - c
        col = paint(dx, dy, math.hypot(dx, dy) / size, math.degrees(math.atan2(dx, -dy)))
        return bytes([clamp(col[0]), clamp(col[1]), clamp(col[2]), clamp(col[3] * 255)])
    return px


def knob_face(size):
    def paint(dx, dy, r, ang):
        col = (0, 0, 0, 0)
        # the track: a 300-degree band under the value arc
        band = (abs(r - 0.43) - 0.04) * size
        if abs(ang) <= 150:
            col = over(col, (0x35, 0x3d, 0x49, cover(band, 1.0)))
        else:
            # round-ish ends: fade the band just past its ends
            col = over(col, (0x35, 0x3d, 0x49, cover(band, 1.0) * max(0.0, 1 - (abs(ang) - 150) / 4)))
        # a soft shadow, then the body with a top light
        col = over(col, (0, 0, 0, 0.45 * cover((r - 0.35) * size, 2.5)))
        shade = 0.5 - dy / size
        body = (0x3a + 18 * shade, 0x41 + 18 * shade, 0x4c + 18 * shade)
        col = over(col, body + (cover((r - 0.33) * size, 1.0),))
        rim = (abs(r - 0.325) - 0.006) * size
        return over(col, (0x55, 0x5e, 0x6c, 0.8 * cover(rim, 1.0)))
    return radial(size, paint)


def logo(size):
    def paint(dx, dy, r, ang):
        col = (0, 0, 0, 0)
        ring = (abs(r - 0.40) - 0.07) * size
        if abs(ang) < 150:
            col = over(col, (0xe8, 0x94, 0x3a, cover(ring, 1.0)))
        # a V in the middle
        for sx in (-1, 1):
            # the stroke from the upper corner down to the point
            ax, ay, bx, by = sx * 0.17 * size, -0.15 * size, 0.0, 0.15 * size
            t = max(0, min(1, ((dx - ax) * (bx - ax) + (dy - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)))
            d = math.hypot(dx - ax - t * (bx - ax), dy - ay - t * (by - ay)) - 0.05 * size
            col = over(col, (0xdf, 0xe3, 0xe8, cover(d, 1.0)))
        return col
    return radial(size, paint)


def pin(rgb):
    def px(x, y):
        return bytes(list(rgb) + [255])
    return px


# The tag filter's header triangles and the remove mark of a selected tag,
# in the accent colour (drawn at twice their point size).
def triangle(size, pointing_down):
    def px(x, y):
        u, v = (x, y) if pointing_down else (y, x)
        # a triangle with its base at the top (or left) third, apex below
        top, bottom = size * 0.3, size * 0.72
        half = (bottom - v) / (bottom - top) * size * 0.3 if top <= v <= bottom else -1
        d = max(abs(u - size / 2) - half, top - v, v - bottom)
        return bytes([0xe8, 0x94, 0x3a, clamp(255 * cover(d, 1.0))])
    return px


def cross(size):
    def px(x, y):
        c = size / 2
        d = min(abs((x - c) - (y - c)), abs((x - c) + (y - c))) / math.sqrt(2) - size * 0.06
        inside = max(abs(x - c), abs(y - c)) <= size * 0.3
        return bytes([0xdf, 0xe3, 0xe8, clamp(255 * cover(d, 1.0)) if inside else 0])
    return px


images = os.path.join(HERE, "Images")
os.makedirs(images, exist_ok=True)
write_png(os.path.join(images, "KnobFace.png"), 72, 72, knob_face(72))
write_png(os.path.join(images, "Logo.png"), 56, 56, logo(56))
write_png(os.path.join(images, "PinIn.png"), 12, 8, pin((0x98, 0xa2, 0xaf)))
write_png(os.path.join(images, "PinOut.png"), 12, 8, pin((0xe8, 0x94, 0x3a)))


# Socket colours by what a socket carries: the oscillator block's signal bus
# in the accent, the modulation sources in blue.
BUS_RGB, MOD_RGB = (0xe8, 0x94, 0x3a), (0x5f, 0xb4, 0xe8)


def socket_out(size, left_rgb, right_rgb):
    """An output: a solid ring round a small hole (an output that both
    kinds of input take has one half of each colour)."""
    def paint(dx, dy, r, ang):
        rgb = left_rgb if ang < 0 else right_rgb
        col = over((0, 0, 0, 0), rgb + (cover((r - 0.48) * size, 1.0),))
        return over(col, (0x0c, 0x0e, 0x12, cover((r - 0.20) * size, 1.0)))
    return radial(size, paint)


def socket_in(size, rgb):
    """An input: a thin ring of its colour round a wide dark hole with a
    dim rim, where a plug goes in."""
    def paint(dx, dy, r, ang):
        col = over((0, 0, 0, 0), rgb + (cover((r - 0.48) * size, 1.0),))
        col = over(col, (0x0c, 0x0e, 0x12, cover((r - 0.40) * size, 1.0)))
        rim = (abs(r - 0.29) - 0.025) * size
        return over(col, tuple(c * 0.55 for c in rgb) + (cover(rim, 1.0),))
    return radial(size, paint)


def step_tracks(w, h, count, density):
    """The face of a sequencer snapshot's fader row, w x h points: the well,
    one track per step where the step editor draws its bar, and the zero
    line across each track."""
    inner = (w - 2) / count
    def px(x, y):
        u, v = x / density, y / density
        col = (0x10, 0x13, 0x17, 1.0)
        i = int((u - 1.5) // inner)
        if 0 <= i < count:
            left = 1.5 + i * inner + 1
            right = left + inner - 3
            d = max(left - u, u - right, 2 - v, v - (h - 2)) * density
            col = over(col, (0x26, 0x2c, 0x36, cover(d, 1.0)))
            zero = (abs(v - h / 2) - 0.5) * density
            col = over(col, (0x56, 0x62, 0x7a, cover(max(d, zero), 1.0)))
        return bytes([clamp(col[0]), clamp(col[1]), clamp(col[2]), clamp(col[3] * 255)])
    return px


write_png(os.path.join(images, "StepTracks.png"), SEQ_FADERS_W * 2, SEQ_FADERS_H * 2,
          step_tracks(SEQ_FADERS_W, SEQ_FADERS_H, 16, 2))
write_png(os.path.join(images, "SocketInBus.png"), 36, 36, socket_in(36, BUS_RGB))
write_png(os.path.join(images, "SocketInMod.png"), 36, 36, socket_in(36, MOD_RGB))
write_png(os.path.join(images, "SocketOutBus.png"), 36, 36, socket_out(36, BUS_RGB, BUS_RGB))
write_png(os.path.join(images, "SocketOutMod.png"), 36, 36, socket_out(36, MOD_RGB, MOD_RGB))
write_png(os.path.join(images, "SocketOutBoth.png"), 36, 36, socket_out(36, BUS_RGB, MOD_RGB))


# ---------------------------------------------------------------------------
# Preset browser icons: the folder tree's folder kinds and the favourite
# marks. 32 x 32 pixels each, shown at 16 points. Shapes are signed distance
# functions (negative inside) in pixel units, painted in layers.
ICON = 32


def seg_dist(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - ax - t * vx, py - ay - t * vy)


def stroke(points, width):
    """A polyline of the given width with round ends."""
    def sd(x, y):
        return min(seg_dist(x, y, *points[i], *points[i + 1]) for i in range(len(points) - 1)) - width / 2
    return sd


def rrect(x0, y0, x1, y1, r):
    def sd(x, y):
        qx = abs(x - (x0 + x1) / 2) - ((x1 - x0) / 2 - r)
        qy = abs(y - (y0 + y1) / 2) - ((y1 - y0) / 2 - r)
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return sd


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def polygon(points):
    def sd(x, y):
        d = min(seg_dist(x, y, *points[i], *points[(i + 1) % len(points)]) for i in range(len(points)))
        inside = False
        for i in range(len(points)):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % len(points)]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
        return -d if inside else d
    return sd


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def minus(shape, cut):
    return lambda x, y: max(shape(x, y), -cut(x, y))


def ring(shape, width):
    return lambda x, y: abs(shape(x, y)) - width / 2


def layers(*items):
    """items: (shape, (r, g, b), alpha); painted in order."""
    def px(x, y):
        col = (0, 0, 0, 0)
        for shape, rgb, alpha in items:
            c = cover(shape(x, y), 1.0) * alpha
            if c > 0:
                col = over(col, tuple(rgb) + (c,))
        return bytes([clamp(col[0]), clamp(col[1]), clamp(col[2]), clamp(col[3] * 255)])
    return px


def rgb(hex_):
    return ((hex_ >> 16) & 255, (hex_ >> 8) & 255, hex_ & 255)


# The digits of the favourite marks, on a 4 x 6 grid, as strokes.
DIGITS = {
    "0": [[(1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0)]],
    "1": [[(0.8, 1.4), (2.4, 0), (2.4, 6)]],
    "2": [[(0, 1.1), (1, 0), (3, 0), (4, 1), (4, 2.1), (0, 6), (4, 6)]],
    "3": [[(0, 0.8), (1, 0), (3, 0), (4, 1), (4, 2), (3, 2.9), (1.4, 2.9)],
          [(3, 2.9), (4, 3.9), (4, 5), (3, 6), (1, 6), (0, 5.2)]],
    "4": [[(3, 6), (3, 0), (0, 4.1), (4.2, 4.1)]],
    "5": [[(3.9, 0), (0.4, 0), (0.1, 2.8), (3, 2.6), (4, 3.6), (4, 5), (3, 6), (1, 6), (0, 5.2)]],
    "6": [[(3.6, 0.2), (1.3, 0), (0, 1.5), (0, 5), (1, 6), (3, 6), (4, 5), (4, 3.9), (3, 2.9), (1, 2.9), (0, 4)]],
    "7": [[(0, 0), (4, 0), (1.4, 6)]],
    "8": [[(1, 0), (3, 0), (3.8, 0.8), (3.8, 2.1), (3, 2.9), (1, 2.9), (0.2, 2.1), (0.2, 0.8), (1, 0)],
          [(1, 2.9), (3, 2.9), (4, 3.9), (4, 5), (3, 6), (1, 6), (0, 5), (0, 3.9), (1, 2.9)]],
    "9": [[(0.4, 5.8), (2.7, 6), (4, 4.5), (4, 1), (3, 0), (1, 0), (0, 1), (0, 2.1), (1, 3.1), (3, 3.1), (4, 2)]],
}


def number(text, cx, cy, height, width):
    """The digits of text centred on (cx, cy), each height tall."""
    unit = height / 6
    gap = unit * 1.3
    total = len(text) * 4 * unit + (len(text) - 1) * gap
    x0 = cx - total / 2
    strokes = []
    for i, ch in enumerate(text):
        ox = x0 + i * (4 * unit + gap)
        for line in DIGITS[ch]:
            strokes.append(stroke([(ox + px_ * unit, cy - height / 2 + py_ * unit) for px_, py_ in line], width))
    return union(*strokes)


# One colour per mark, in a cycle of hues that stay apart from their
# neighbours; every one dark enough under white digits.
MARK_COLOURS = [0xd08a1c, 0xc8443c, 0xb03c8c, 0x7048c0, 0x3a6cc8, 0x1f8c9c, 0x3c9848, 0x8c8a24]


def fav_icon(mark):
    badge = rrect(1.5, 1.5, 30.5, 30.5, 7)
    text = str(mark)
    digits = number(text, 16, 16, 18 if len(text) == 1 else 16, 3.4 if len(text) == 1 else 2.8)
    return layers((badge, rgb(MARK_COLOURS[(mark - 1) % len(MARK_COLOURS)]), 1.0),
                  (ring(rrect(1.5, 1.5, 30.5, 30.5, 7), 1.0), (0, 0, 0), 0.25),
                  (digits, (255, 255, 255), 1.0))


def fav_none():
    # No mark: the badge's outline only.
    return layers((ring(rrect(3, 3, 29, 29, 6), 2.4), (0x8a, 0x92, 0x9c), 1.0))


def junk_icon():
    # A waste bin: lid with a handle, a tapered body with three ribs.
    lid = rrect(5, 6, 27, 10, 1.5)
    handle = ring(rrect(12, 2.5, 20, 8, 2), 2.2)
    body = polygon([(7, 11.5), (25, 11.5), (23, 29), (9, 29)])
    ribs = union(*[stroke([(x, 15), (x + (x - 16) * 0.08, 25.5)], 2.0) for x in (12, 16, 20)])
    grey = rgb(0x9aa3ad)
    return layers((handle, grey, 1.0), (lid, grey, 1.0), (minus(body, ribs), grey, 1.0))


def folder_shape():
    tab = rrect(2, 5, 14, 11, 2)
    body = rrect(2, 8, 30, 27, 2.5)
    return union(tab, body)


def folder_icon(colour, light):
    front = rrect(2, 11, 30, 27, 2.5)
    return [(folder_shape(), rgb(colour), 1.0), (front, rgb(light), 1.0)]


def star(cx, cy, outer, inner):
    pts = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        a = math.radians(-90 + 36 * i)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(pts)


def magnifier(cx, cy, r, width):
    lens = ring(disc(cx, cy, r), width)
    d = r / math.sqrt(2)
    handle = stroke([(cx + d + 1, cy + d + 1), (cx + d + 8, cy + d + 8)], width + 1.4)
    return union(lens, handle)


def tag(x0, y0, x1, y1):
    """A price tag pointing left, with its hole."""
    mid = (y0 + y1) / 2
    point = (y1 - y0) / 2
    body = polygon([(x0, mid), (x0 + point, y0), (x1, y0), (x1, y1), (x0 + point, y1)])
    return minus(body, disc(x0 + point + 1, mid, 2.4))


def person(cx, top, colour):
    head = disc(cx, top + 5.5, 5)
    shoulders = minus(rrect(cx - 10, top + 12, cx + 10, top + 30, 9), rrect(0, top + 24, ICON, top + 40, 0))
    return [(head, colour, 1.0), (shoulders, colour, 1.0)]


FOLDER = (0x5f86b4, 0x7ea3cf)
BROWSER_ICONS = {
    "FileFolder": lambda: layers(*folder_icon(*FOLDER)),
    "AuthorFolder": lambda: layers(*person(16, 2, rgb(0xc9a27a))),
    # Stacked cards: the bank's presets.
    "BankFolder": lambda: layers((rrect(7, 3, 27, 9, 1.5), rgb(0x6b8a62), 1.0),
                                 (rrect(5, 8, 29, 15, 1.5), rgb(0x7fa275), 1.0),
                                 (rrect(3, 14, 31, 29, 2), rgb(0x94b989), 1.0)),
    "FavFolder": lambda: layers((star(16, 17, 15, 6.3), rgb(0xe0a42a), 1.0)),
    "SearchFolder": lambda: layers((magnifier(13, 13, 8.5, 3.2), rgb(0xaab4c0), 1.0)),
    # A kept search: the lens over a folder.
    "SavedSearch": lambda: layers(*folder_icon(*FOLDER), (magnifier(14, 17, 6, 4.6), rgb(0x1d2633), 0.9),
                                  (magnifier(14, 17, 6, 2.6), rgb(0xf2f4f6), 1.0)),
    "TagsFolder": lambda: layers((tag(1, 6, 31, 26), rgb(0x4aa3a0), 1.0)),
    "UntaggedFolder": lambda: layers((ring(tag(2.5, 7.5, 29.5, 24.5), 2.2), rgb(0x8a929c), 1.0)),
}

for icon_name, paint in BROWSER_ICONS.items():
    write_png(os.path.join(images, "BrowserIcon-%s.png" % icon_name), ICON, ICON, paint())
for favourite in range(1, 99):
    write_png(os.path.join(images, "FavIcon-%d.png" % favourite), ICON, ICON, fav_icon(favourite))
write_png(os.path.join(images, "FavIcon-None.png"), ICON, ICON, fav_none())
write_png(os.path.join(images, "JunkIcon.png"), ICON, ICON, junk_icon())
write_png(os.path.join(images, "TagTriangleOpen.png"), 24, 24, triangle(24, True))
write_png(os.path.join(images, "TagTriangleClosed.png"), 24, 24, triangle(24, False))
write_png(os.path.join(images, "TagDelete.png"), 24, 24, cross(24))
