#!/usr/bin/env python3
"""Writes the factory presets (Presets/*.vxp) and the product's tag list and
NKS map beside this file.

Each preset starts from the default patch as the product writes it
(Default.vxp beside this file): its parameter lines are changed, and its
encoded binary section (labels, mod-mapper tables, the effect grid's
arrangement) is decoded, changed and encoded again the way the patch writer
encodes it. A meta block in front names the preset's bank, author,
description and tags. Presets that are no longer in the list are removed.
Run it from anywhere; it writes beside itself. The outputs are committed, so
the build needs no Python.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

BANK = "Factory"
AUTHOR = "Velorin Team"

# The tag groups the browser's tag filter shows: categories with their
# sub-categories, then features and character.
TAG_LIST = """Favourites: 8

Categories:
'Bass:Sub, Synth, Acid, Lead:Mono, Poly, Sync, Pad:Warm, Cold, Evolving, Keys:Electric, Bell, Organ, Pluck, Sequence:Arp, Rhythmic, Effect:Noise, Riser'

Features:
'Mono, Poly, Duo, Glide, Chord, Modulated, Static'

Character:
'Dark, Bright, Soft, Hard, Clean, Dirty'
"""

# The tag list in the NKS 1.5 vocabulary: the NKS type and sub-type each
# sub-category files under, the modes some sub-categories, features and
# characters add, and the mode every preset of the product has.
NKS_MAP = """Synth
NKSVersion=1.5
Category, 'Bass', 'Sub', 'Bass', 'Synth'
Category, 'Bass', 'Synth', 'Bass', 'Synth'
Category, 'Bass', 'Acid', 'Bass', 'Line'
Category, 'Lead', 'Mono', 'Synth Lead', 'Classic Mono'
Category, 'Lead', 'Poly', 'Synth Lead', 'Classic Poly'
Category, 'Lead', 'Sync', 'Synth Lead', 'Sync'
Category, 'Pad', 'Warm', 'Synth Pad', 'Basic'
Category, 'Pad', 'Cold', 'Synth Pad', 'Chime'
Category, 'Pad', 'Evolving', 'Synth Pad', 'Other'
Category, 'Keys', 'Electric', 'Piano / Keys', 'Electric Piano'
Category, 'Keys', 'Bell', 'Mallet Instruments', 'Bell'
Category, 'Keys', 'Organ', 'Organ', 'Electric'
Category, 'Keys', 'Pluck', 'Synth Misc', 'Percussive'
Category, 'Sequence', 'Arp', 'Synth Misc', 'Melodic Sequences'
Category, 'Sequence', 'Rhythmic', 'Synth Misc', 'Other Sequences'
Category, 'Effect', 'Noise', 'Sound Effects', 'Noise'
Category, 'Effect', 'Riser', 'Synth Misc', 'Sweeps & Swells'
CategoryMode, 'Bass', 'Sub', 'Sub'
CategoryMode, 'Pad', 'Evolving', 'Evolving'
CategoryMode, 'Sequence', 'Arp', 'Arpeggiated'
CategoryMode, 'Sequence', 'Rhythmic', 'Tempo-synced'
CategoryMode, 'Effect', 'Riser', 'Riser'
Feature, 'Mono', 'Monophonic'
Feature, 'Glide', 'Glide/Pitch Mod'
Feature, 'Chord', 'Chord'
Character, 'Dark', 'Dark'
Character, 'Bright', 'Bright'
Character, 'Hard', 'Percussive'
Character, 'Clean', 'Clean'
Character, 'Dirty', 'Dirty'
Mode, 'Synthetic'
"""

# ---- the binary section ---------------------------------------------------------------

CHUNK_TAG = 0x4F586263


def decode_section(text, count):
    """The bytes of an encoded binary section (the text from its "?")."""
    start = text.index("?")
    end = text.index("=", start)
    body = [c for c in text[start + 1:end] if ord(c) > 32]
    i, nibbles, longs, refs = 0, [], [], []
    while True:
        c = body[i]
        i += 1
        if c >= "a":
            nibbles.append(ord(c) - 97)
            continue
        if len(nibbles) == 2:
            refs.append(nibbles[0] * 16 + nibbles[1])
        elif len(nibbles) == 8:
            longs.append(bytes(nibbles[2 * k] * 16 + nibbles[2 * k + 1] for k in range(4)))
        nibbles = []
        if c == "!":
            break
    out = bytearray()
    while i < len(body):
        c = body[i]
        i += 1
        if "A" <= c <= "Z":
            value = bytes([refs[ord(c) - 65]])
        elif "q" <= c <= "z":
            value = longs[ord(c) - 113]
        elif "a" <= c <= "p":
            value = bytes([(ord(c) - 97) * 16 + ord(body[i]) - 97])
            i += 1
        else:
            continue
        repeats = 0
        while i < len(body) and body[i].isdigit():
            repeats = repeats * 10 + int(body[i])
            i += 1
        out += value * (repeats + 1)
    if len(out) != count:
        raise SystemExit("binary section: %d bytes decoded, %d announced" % (len(out), count))
    return bytes(out)


def encode_section(data):
    """The text the patch writer makes of `data`: ten reference words, 26
    reference bytes, runs, the checksum; a line feed after every 64
    characters."""
    n = len(data)
    counts, first = {}, {}
    for i in range(n // 4 if n >= 4 else 0):
        w = data[4 * i:4 * i + 4]
        if w not in counts:
            counts[w], first[w] = 0, i
        counts[w] += 1
    longs = sorted((w for w in counts if not w[0] == w[1] == w[2] == w[3]), key=lambda w: (-counts[w], first[w]))[:10]
    histogram = [0] * 256
    for p in range(n):
        if p == 0 or data[p] != data[p - 1]:
            histogram[data[p]] += 1
    for w in longs:
        histogram[w[0]] -= counts[w]
        for b in range(1, 4):
            if w[b] != w[b - 1]:
                histogram[w[b]] -= counts[w]
    order = sorted(range(256), key=lambda v: -(histogram[v] & 0xFFFFFFFF))
    letter = {order[k]: k for k in range(25, -1, -1)}

    def nibbles(b):
        return chr(97 + (b >> 4)) + chr(97 + (b & 15))

    def symbol(b):
        return chr(65 + letter[b]) if b in letter else nibbles(b)

    out = ["?"]
    for k in range(10):
        w = longs[k] if k < len(longs) else b"\0\0\0\0"
        out.append("".join(nibbles(b) for b in w) + ":")
    for k in range(26):
        out.append(nibbles(order[k]) + ("!" if k == 25 else ":"))
    p = 0
    if n % 4 or n < 4:
        while p < n:
            run = 1
            while p + run < n and data[p + run] == data[p]:
                run += 1
            out.append(symbol(data[p]) + (str(run - 1) if run > 1 else ""))
            p += run
    else:
        run_byte, run_length = None, 0

        def close():
            if run_byte is not None and run_length > 1:
                out.append(str(run_length - 1))

        while p < n:
            w = data[p:p + 4]
            if n - p >= 4 and w in longs:
                close()
                run_byte, run_length = None, 0
                out.append(chr(113 + longs.index(w)))
                q, repeats = p + 4, 0
                if n - p >= 8:
                    while n - q >= 4 and data[q:q + 4] == w:
                        repeats += 1
                        q += 4
                if repeats:
                    out.append(str(repeats))
                p = q
                continue
            if run_byte is not None and data[p] == run_byte:
                run_length += 1
            else:
                close()
                run_byte, run_length = data[p], 1
                out.append(symbol(data[p]))
            p += 1
        close()
    body = "".join(out)
    text = body + "=" + str(sum(ord(c) for c in body if ord(c) > 32))
    lines = "".join(text[i:i + 64] + ("\n" if len(text[i:i + 64]) == 64 else "") for i in range(0, len(text), 64))
    return lines + "\n"


# ---- the patch --------------------------------------------------------------------------

# The engine's modulation sources as the default patch lists them ("#ms=").
SOURCE = {name: i for i, name in enumerate([
    "none", "ModWhl", "PitchW", "CtrlA", "CtrlB", "Gate", "Velocity", "Pressure", "KeyFollow", "KeyFollow2",
    "Alternate", "Random", "StackVoice", "Env1", "Env2", "Env3", "Env4", "LFO1 Tri", "LFO1 Sqr", "LFO1 Rnd",
    "LFO1 Sine", "LFO2 Tri", "LFO2 Sqr", "LFO2 Rnd", "LFO2 Sine", "Ramp1", "Ramp2", "MMap1", "MMap2", "CV1", "CV2"])}

# The oscillator block's signals that its module inputs (the cords) read.
SIGNAL = {name: i for i, name in enumerate([
    "none", "Current", "Pink", "White", "Osc1 raw wave", "Osc2 raw wave", "Osc3 raw wave", "Osc4 raw wave",
    "Osc1", "Osc2", "Osc3", "Osc4", "Lowpass1", "Highpass1", "Lowpass2", "Highpass2",
    "Multiple1", "Multiple2", "Multiple3", "Multiple4", "Inverter1", "Inverter2", "Rectifier1", "Rectifier2",
    "Lag1A", "Lag1B", "Lag2A", "Lag2B", "Seq4", "Seq8", "Seq12", "Seq16", "ADSR1", "ADSR2", "ADSR3", "ADSR4",
    "ModWheel", "PitchWheel", "Velocity", "Key1", "Pressure", "Breath", "Gate", "XPress", "BP1", "BP2",
    "LP6_1", "LP6_2", "LP12_1", "LP12_2", "LP18_1", "LP18_2", "LFO1 Tri", "LFO2 Tri", "Quantiser1", "S&H1",
    "LFO1 Sqr", "LFO2 Sqr", "LFO1 Rnd", "LFO2 Rnd", "Filter3 LP", "Filter4 LP", "Filter3 HP", "Filter4 HP",
    "Filter3 BP", "Filter4 BP", "Map1", "Map2", "Ramp1", "Ramp2", "Key2", "n/a", "Random", "Alternate",
    "StackIndex"])}

# Named values of the parameters the presets set.
VOICE_MODE = {"poly": 0, "mono": 1, "legato": 2, "duo": 3}
WAVE = {"Saw": 0, "Square": 1, "Impulse": 2, "2Pulse": 3, "HalfSaw": 4, "Res I": 5, "Res II": 6, "Res III": 7}
FRACTAL = {"off": 0, "Saw": 1, "Tri": 2, "Max": 3}
TUNE_MODE = {"Semitone": 0, "Overtone": 1, "Undertone": 2, "Hertz": 3, "Clocked": 4}
TRIGGER = {"Gate": 0, "Loop": 1, "LFO1": 2, "LFO2": 3, "ModSeq1": 4, "ModSeq2": 5}
LFO_RATE = {name: i - 3 for i, name in enumerate([
    "0.1s", "1s", "10s", "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1", "1/32 dot", "1/16 dot", "1/8 dot",
    "1/4 dot", "1/2 dot", "1/16 trip", "1/8 trip", "1/4 trip", "1/2 trip", "1/1 trip", "2/1", "3/1", "4/1",
    "5/1", "6/1", "7/1", "8/1"])}
MAP_MODE = {"Key": 0, "Map Smooth": 1, "Map Quantise": 2, "Increment": 3}
MAP_STEPS = [2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 24, 32, 48, 64, 96, 128]
VCA_SOURCE = {"Gate": 0, "Env1": 1, "Env2": 2, "Env3": 3, "Env4": 4}

# The effects of the grid, top to bottom as the default patch chains them.
EFFECTS = ["Dist1", "SpRev1", "Delay1", "Phase1"]
GRID_ON = 0x1


class Patch:
    """The default patch, to be changed into a preset."""

    def __init__(self, text):
        marker = text.index("$$$$")
        self.lines = text[:marker].rstrip("\n").split("\n")
        while self.lines and self.lines[-1].startswith("//"):
            self.lines.pop()
        while self.lines and not self.lines[-1]:
            self.lines.pop()
        newline = text.index("\n", marker)
        data = decode_section(text[newline + 1:], int(text[marker + 4:newline]))
        self.chunks = []
        pos = 0
        while pos < len(data):
            tag, length, minimum, default = struct.unpack_from("<IiII", data, pos)
            if tag != CHUNK_TAG:
                raise SystemExit("binary section: no chunk at byte %d" % pos)
            self.chunks.append([minimum, default, bytearray(data[pos + 16:pos + 16 + length])])
            pos += 16 + length
        self.index = {}
        module = None
        for i, line in enumerate(self.lines):
            if line.startswith("#cm="):
                module = line[4:]
            elif module and "=" in line and not line.startswith("#"):
                self.index[(module, line.split("=", 1)[0])] = i

    def get(self, module, key):
        return self.lines[self.index[(module, key)]].split("=", 1)[1]

    def set(self, module, **values):
        for key, value in values.items():
            if (module, key) not in self.index:
                raise SystemExit("no parameter %s:%s in the default patch" % (module, key))
            if "." in self.get(module, key):
                text = "%.2f" % value
            else:
                if value != int(value):
                    raise SystemExit("%s:%s takes whole numbers, not %r" % (module, key, value))
                text = "%d" % value
            self.lines[self.index[(module, key)]] = "%s=%s" % (key, text)
        return self

    def chunk(self, module, key):
        return self.chunks[int(self.get(module, key))][2]

    def text_value(self, module, key, text):
        """A text parameter kept in the binary section (labels, names)."""
        data = self.chunk(module, key)
        data[:] = text.encode("latin-1").ljust(len(data), b"\0")[:len(data) - 1] + b"\0"

    def map_steps(self, mapper, steps):
        """The table of a mod mapper and its step count: values -1..1."""
        if len(steps) not in MAP_STEPS:
            raise SystemExit("%s: a table has one of %s steps" % (mapper, MAP_STEPS))
        data = self.chunk(mapper, "Stps")
        table = list(steps) + [0.0] * (128 - len(steps))
        data[:] = struct.pack("<128f", *table)
        self.set(mapper, Num=MAP_STEPS.index(len(steps)))

    def effects(self, *names):
        """The effects that run, in the grid's order; the others are off."""
        grid = self.chunk("FXGrid", "Grid")
        for cell in range(64):
            at = 12 + cell * 12
            name = grid[at:at + 8].rstrip(b"\0").decode("latin-1")
            if not name:
                continue
            flags = struct.unpack_from("<I", grid, at + 8)[0]
            flags = flags | GRID_ON if name in names else flags & ~GRID_ON
            struct.pack_into("<I", grid, at + 8, flags)
        unknown = set(names) - set(EFFECTS)
        if unknown:
            raise SystemExit("no effects %s in the grid" % sorted(unknown))

    def text(self):
        data = bytearray()
        for minimum, default, payload in self.chunks:
            data += struct.pack("<IiII", CHUNK_TAG, len(payload), minimum, default) + payload
        return ("\n".join(self.lines) + "\n\n\n\n\n\n// Section for ugly compressed binary Data\n// DON'T TOUCH THIS\n\n"
                "$$$$%d\n" % len(data) + encode_section(bytes(data)))


def seq_steps(patch, snapshot, values):
    """The 16 step values (-100..100) of one snapshot (1..8) of the sequencer."""
    if len(values) != 16:
        raise SystemExit("a snapshot has 16 steps")
    patch.set("Seq1", **{"V%d_%d" % (snapshot, step + 1): v for step, v in enumerate(values)})


def voices(patch, mode="poly", glide=0.0, stack=(0.0,), count=7):
    """Voice mode, glide time and the stack: one tuning per stacked voice."""
    patch.set("VCC", Mode=VOICE_MODE[mode], Porta=glide, Voicing=len(stack), Voices=count)
    patch.set("VCC", **{"Vc%d" % (i + 1): v for i, v in enumerate(stack)})


# The oscillators' fine tune in the "Cents" type counts two cents per unit.
CENTS_PER_FINE_UNIT = 2.0


def osc(patch, n, wave="Saw", amount=0.0, wave2=None, vol=0.0, tune=0.0, mode="Semitone", cents=0.0, **more):
    """Oscillator n: its phase-distortion waves and amount, level and tuning
    (`cents` of fine tune, in the engine's unit of two cents)."""
    patch.set("Osc%d" % n, PDWv1=WAVE[wave], PDWv2=0 if wave2 is None else WAVE[wave2] + 1, PDVal=amount, Vol=vol,
              Tune=tune, TMode=TUNE_MODE[mode], Fine=cents / CENTS_PER_FINE_UNIT, **more)


def cord(patch, module, **inputs):
    """Module inputs patched to signals of the oscillator block, by name."""
    patch.set(module, **{key: SIGNAL[name] for key, name in inputs.items()})


def env(patch, n, attack, decay, sustain, release, velocity=0.0, **more):
    patch.set("ENV%d" % n, Atk=attack, Dec=decay, Sus=sustain, Rel=release, Vel=velocity, **more)


def outputs(patch, left, right, left_level, right_level, left_pan=0.0, right_pan=0.0):
    """The two outputs of the oscillator block and their voice mixers."""
    cord(patch, "Cordx", OutSrc1=left, OutSrc2=right)
    patch.set("VCA1", Vol=left_level, PanDpt=left_pan)
    patch.set("VCA2", Vol=right_level, PanDpt=right_pan)


# ---- the bank -------------------------------------------------------------------------

def deep_sub_bass(p):
    # A sine starting at its zero crossing and a soft square an octave down,
    # barely filtered; legato, so that a note played on its own starts at its
    # pitch and only overlapping notes glide.
    voices(p, "legato", glide=25.0)
    osc(p, 1, "Saw", 0.0, vol=80.0, Phase=12.5)
    osc(p, 2, "Square", 25.0, vol=22.0, mode="Undertone", tune=1.0)
    osc(p, 3, vol=0.0)
    cord(p, "Multi1", In1A="Osc1", In1B="Osc2")
    p.set("Filt1", Cutoff=30.0, Res=5.0, KeyFol=60.0, FMDpt1=12.0, FMDpt2=20.0)
    env(p, 1, 7.0, 45.0, 85.0, 16.0)
    env(p, 2, 0.0, 35.0, 20.0, 20.0)
    outputs(p, "Lowpass1", "Lowpass1", 25.8, 25.8)
    p.effects()


def fat_synth_bass(p):
    # A saw, a quieter wave that is a saw for half its cycle and a square for
    # the other six cents above it, and a square an octave down whose
    # rectified copy folds back up to the key with an edge;
    # the filter's mod-wheel input smoothed by Lag2, and the distortion
    # driven hard. The detuned wave is quieter than the saw, so that their
    # beating never cancels the fundamental. Mono: each note strikes anew.
    voices(p, "mono")
    osc(p, 1, "Saw", 85.0, vol=60.0)
    osc(p, 2, "Saw", 85.0, wave2="Square", vol=30.0, cents=6.0)
    osc(p, 3, "Square", 50.0, vol=35.0, mode="Undertone", tune=1.0)
    cord(p, "Cordx", RecSrc1="Osc3")
    cord(p, "Multi1", In1A="Osc1", In1B="Osc2", In2A="Rectifier1")
    cord(p, "Lag2", Input="ModWheel")
    p.set("Lag2", Attack=3.0, Release=4.0)
    cord(p, "Filt1", FMSrc2="Lag2A")
    p.set("Filt1", Cutoff=32.0, Res=30.0, KeyFol=40.0, FMDpt1=45.0, FMDpt2=40.0)
    env(p, 1, 1.0, 50.0, 80.0, 14.0, velocity=30.0)
    env(p, 2, 0.0, 32.0, 15.0, 20.0, velocity=40.0)
    outputs(p, "Lowpass1", "Lowpass1", 14.0, 14.0, -20.0, 20.0)
    p.effects("Dist1")
    p.set("Dist1", Type=0, Input=24.0, Output=-14.0, Low=3.0)


def acid_bass_line(p):
    # One resonant saw through the ladder filter, its envelope short and
    # deep, velocity adding to the cutoff; overlapping notes slide.
    voices(p, "legato", glide=35.0)
    osc(p, 1, "Saw", 92.0, vol=80.0)
    osc(p, 2, vol=0.0)
    cord(p, "Multi1", In1A="Osc1", In1B="none")
    cord(p, "Filt1", FMSrc2="Velocity")
    p.set("Filt1", Cutoff=26.0, Res=82.0, KeyFol=45.0, FMDpt1=62.0, FMDpt2=25.0)
    env(p, 1, 0.5, 40.0, 75.0, 10.0)
    env(p, 2, 0.0, 26.0, 0.0, 18.0, velocity=50.0)
    outputs(p, "Lowpass1", "Lowpass1", 16.0, 16.0)
    p.effects("Dist1", "Delay1")
    p.set("Dist1", Type=0, Input=30.0, Output=-16.0, PostFlt=0, High=-4.0)
    p.set("Delay1", LDel=3.0, RDel=3.0, SVol=18.0, FeedB=25.0, LP=45.0, Wow=0.0)


def solo_lead(p):
    # Saw and square a few cents apart, a delayed vibrato from LFO1 that the
    # mod wheel deepens, legato: overlapping notes glide, a note on its own
    # starts at its pitch.
    voices(p, "legato", glide=30.0)
    osc(p, 1, "Saw", 78.0, vol=60.0)
    osc(p, 2, "Square", 62.0, vol=45.0, cents=7.0)
    p.set("Cordx", VtoD=22.0)
    p.set("LFO1", Sync=LFO_RATE["1s"], Rate=math.log2(5.5), Dly=45.0, DMS1=SOURCE["ModWhl"], DMD1=60.0,
          FMS1=SOURCE["ModWhl"], FMD1=0.4)
    p.set("Filt1", Cutoff=62.0, Res=22.0, KeyFol=55.0, FMDpt1=30.0, FMDpt2=25.0)
    env(p, 1, 3.0, 50.0, 85.0, 28.0, velocity=20.0)
    env(p, 2, 2.0, 45.0, 40.0, 30.0)
    outputs(p, "Lowpass1", "Lowpass1", 28.1, 28.1)
    p.effects("SpRev1", "Delay1")
    p.set("SpRev1", Wet=22.0, Decay=45.0)
    p.set("Delay1", LDel=3.0, RDel=6.0, SVol=25.0, FeedB=30.0, LP=50.0, Wow=0.0)


def poly_brass(p):
    # Two detuned saws, the filter opening with a slow swell of Env2.
    voices(p, "poly")
    osc(p, 1, "Saw", 88.0, vol=55.0, cents=-6.0)
    osc(p, 2, "Saw", 88.0, vol=55.0, cents=6.0)
    p.set("Filt1", Cutoff=34.0, Res=15.0, KeyFol=50.0, FMDpt1=55.0, FMDpt2=30.0)
    env(p, 1, 10.0, 55.0, 80.0, 30.0, velocity=30.0)
    env(p, 2, 22.0, 55.0, 45.0, 35.0, velocity=40.0)
    outputs(p, "Lowpass1", "Lowpass1", 11.0, 11.0, -30.0, 30.0)
    p.effects("SpRev1", "Delay1")
    p.set("SpRev1", Wet=28.0, Decay=50.0)


def sync_lead(p):
    # Duo: the lowest held key plays Osc1, the highest Osc2, both resonant
    # phase-distortion waves whose amount Env3 sweeps, the sound of a synced
    # oscillator; the distortion, driven hard, adds its edge, the mod wheel
    # opens the filter.
    voices(p, "duo")
    osc(p, 1, "Res II", 30.0, vol=60.0, PDSrc=SIGNAL["ADSR3"], PDDpt=55.0)
    osc(p, 2, "Res I", 30.0, vol=50.0, PDSrc=SIGNAL["ADSR3"], PDDpt=50.0)
    cord(p, "Multi1", In1A="Osc1", In1B="Osc2")
    p.set("Filt1", Cutoff=80.0, Res=10.0, KeyFol=40.0, FMDpt1=20.0, FMDpt2=20.0)
    env(p, 1, 1.0, 50.0, 80.0, 22.0)
    env(p, 3, 0.0, 48.0, 25.0, 40.0)
    outputs(p, "Lowpass1", "Lowpass1", 38.8, 38.8, -15.0, 15.0)
    p.effects("Dist1", "Delay1")
    p.set("Dist1", Type=0, Input=24.0, Output=-14.0)
    p.set("Delay1", LDel=2.0, RDel=3.0, SVol=22.0, FeedB=28.0, LP=55.0, Wow=0.0)


def warm_pad(p):
    # A soft saw and, quieter, a half saw a few cents above it (so that their
    # beating never cancels the saw); a slow LFO moves Filt1 for the left
    # side and, inverted, Filt2 for the right.
    voices(p, "poly")
    osc(p, 1, "Saw", 60.0, vol=55.0)
    osc(p, 2, "HalfSaw", 55.0, vol=30.0, cents=7.0)
    cord(p, "Cordx", InvSrc1="LFO2 Tri")
    cord(p, "Filt1", FMSrc2="LFO2 Tri")
    p.set("Filt1", Cutoff=40.0, Res=12.0, KeyFol=40.0, FMDpt1=10.0, FMDpt2=10.0)
    cord(p, "Filt2", FMSrc="Multiple1", FMSrc2="Inverter1")
    p.set("Filt2", Cutoff=40.0, Res=12.0, KeyFol=40.0, FMDpt2=10.0)
    p.set("LFO2", Sync=LFO_RATE["10s"], Rate=1.0, Trig=2)
    env(p, 1, 55.0, 60.0, 90.0, 60.0)
    outputs(p, "Lowpass1", "Lowpass2", 28.0, 28.0, -50.0, 50.0)
    p.effects("SpRev1", "Delay1")
    p.set("SpRev1", Wet=40.0, Decay=60.0)
    p.set("Delay1", SVol=20.0, FeedB=35.0, LP=40.0, Wow=0.0)


def glass_pad(p):
    # A resonant phase-distortion wave whose amount LFO1 moves and a quiet
    # impulse wave two octaves up, through the ladder filter's high-pass
    # output; the phaser sweeps it.
    voices(p, "poly")
    osc(p, 1, "Res I", 55.0, vol=60.0, PDSrc=SIGNAL["LFO1 Tri"], PDDpt=18.0)
    osc(p, 2, "Impulse", 30.0, vol=20.0, mode="Overtone", tune=3.0)
    p.set("LFO1", Sync=LFO_RATE["1s"], Rate=-1.2, Trig=2)
    p.set("Filt1", Cutoff=45.0, Res=8.0, KeyFol=60.0, FMDpt1=0.0, FMDpt2=0.0)
    env(p, 1, 45.0, 60.0, 85.0, 62.0)
    outputs(p, "Highpass1", "Highpass1", 29.0, 29.0, -35.0, 35.0)
    p.effects("SpRev1", "Phase1")
    p.set("SpRev1", Wet=35.0, Decay=65.0, Tone=16.0)
    p.set("Phase1", Rate=25.0, FB=40.0, Stereo=30.0, Wet=60.0)


def evolving_drift(p):
    # A fractal triangle wave whose fractal amount LFO2 moves, a fractal
    # resonant wave opened by Ramp1 over a few seconds, and sample-and-hold noise
    # smoothed by Lag1 drifting the pitch of Osc2 and, through CV1, the pan.
    voices(p, "poly")
    osc(p, 1, "Saw", 35.0, vol=55.0, FType=FRACTAL["Tri"], FVal=0.4, FSrc=SIGNAL["LFO2 Tri"], FDpt=1.2)
    osc(p, 2, "Res III", 10.0, vol=45.0, cents=4.0, PDSrc=SIGNAL["Ramp1"], PDDpt=40.0, FMSrc=SIGNAL["Lag1A"],
        FMDpt=6.0, FMRes=0, FType=FRACTAL["Saw"], FVal=1.0)
    p.set("LFO2", Sync=LFO_RATE["10s"], Rate=0.5, Trig=2)
    p.set("LFO1", Sync=LFO_RATE["1s"], Rate=0.3, Trig=3)
    p.set("Ramp1", Up=72.0, Hold=100.0, Down=60.0, Rest=100.0)
    cord(p, "Cordx", SHSrc1="White", SHTrg1="LFO1 Sqr", CVSrc1="Lag1A")
    cord(p, "Lag1", Input="S&H1")
    p.set("Lag1", Attack=6.0, Release=6.0)
    cord(p, "Filt3", FMSrc="Multiple1")
    p.set("Filt3", Cutoff=60.0, Res=35.0, KeyFol=30.0, FMSrc1=SOURCE["LFO2 Sine"], FMDpt1=18.0)
    p.set("Filt1", Cutoff=42.0, Res=20.0, KeyFol=40.0, FMDpt1=8.0, FMDpt2=10.0)
    env(p, 1, 45.0, 60.0, 90.0, 65.0)
    outputs(p, "Lowpass1", "Filter3 BP", 32.0, 32.0, -40.0, 40.0)
    p.set("VCA2", PanSrc=SOURCE["CV1"], PanDpt=60.0)
    p.effects("SpRev1", "Delay1", "Phase1")
    p.set("SpRev1", Wet=40.0, Decay=70.0)
    p.set("Phase1", Rate=12.0, FB=20.0, Wet=40.0)


def electric_keys(p):
    # Osc2, a cosine, modulates the phase of Osc1 by an amount that Env3
    # (velocity-sensitive) lets die away: the bell of a tine, then its body;
    # LFO1 sways the level and LFO2 pans both voice mixers together.
    voices(p, "poly")
    osc(p, 1, "Saw", 0.0, vol=70.0, PMSrc=SIGNAL["Multiple2"], PMDpt=45.0, PMRes=1)
    osc(p, 2, "Saw", 0.0, vol=100.0, mode="Overtone", tune=0.0)
    cord(p, "Multi1", In1A="Osc1", In1B="none")
    cord(p, "Multi2", In1A="Osc2", InRM="ADSR3")
    p.set("Filt1", Cutoff=85.0, Res=0.0, KeyFol=30.0, FMDpt1=10.0, FMDpt2=0.0)
    env(p, 1, 6.0, 68.0, 15.0, 32.0, velocity=65.0, LMSrc=SOURCE["LFO1 Sine"], LMod=12.0)
    env(p, 3, 0.0, 45.0, 10.0, 30.0, velocity=85.0)
    p.set("LFO1", Sync=LFO_RATE["1s"], Rate=2.2, Trig=0)
    p.set("LFO2", Sync=LFO_RATE["1s"], Rate=1.2, Trig=0)
    outputs(p, "Lowpass1", "Lowpass1", 19.0, 19.0, -25.0, 25.0)
    p.set("VCA1", PanSrc=SOURCE["LFO2 Sine"], PanDpt=35.0)
    p.set("VCA2", PanSrc=SOURCE["LFO2 Sine"], PanDpt=35.0)
    p.effects("Phase1", "SpRev1")
    p.set("Phase1", Rate=20.0, FB=10.0, Wet=35.0)
    p.set("SpRev1", Wet=20.0)


def bell_keys(p):
    # Osc2 three and a half times the pitch modulates the phase of Osc1: an
    # inharmonic spectrum that fades with the amplitude; a quiet cosine an
    # octave up. Higher keys ring shorter: the key follow shortens Env1.
    voices(p, "poly")
    osc(p, 1, "Saw", 0.0, vol=70.0, PMSrc=SIGNAL["Osc2"], PMDpt=40.0, PMRes=1)
    osc(p, 2, "Saw", 0.0, vol=100.0, mode="Overtone", tune=2.5)
    osc(p, 3, "Saw", 0.0, vol=20.0, mode="Overtone", tune=1.0)
    cord(p, "Multi1", In1A="Osc1", In1B="Osc3")
    p.set("Filt1", Cutoff=120.0, Res=0.0, KeyFol=0.0, FMDpt1=0.0, FMDpt2=0.0)
    env(p, 1, 0.0, 72.0, 0.0, 70.0, velocity=40.0, RMSrc=SOURCE["KeyFollow"], RMod=-25.0)
    outputs(p, "Lowpass1", "Lowpass1", 12.6, 12.6, -30.0, 30.0)
    p.effects("SpRev1", "Delay1")
    p.set("SpRev1", Wet=30.0, Decay=60.0, Tone=16.0)
    p.set("Delay1", SVol=18.0, FeedB=30.0, LP=60.0, Wow=0.0)


def drawbar_organ(p):
    # Four cosines: the key, its octave and twelfth, and the octave below,
    # gated; the phaser, deep and fed back, turns like a slow rotor.
    voices(p, "poly")
    osc(p, 1, "Saw", 0.0, vol=60.0, mode="Overtone", tune=0.0)
    osc(p, 2, "Saw", 0.0, vol=45.0, mode="Overtone", tune=1.0)
    osc(p, 3, "Saw", 0.0, vol=30.0, mode="Overtone", tune=2.0)
    osc(p, 4, "Saw", 0.0, vol=45.0, mode="Undertone", tune=1.0)
    cord(p, "Multi1", In1A="Osc1", In1B="Osc2")
    cord(p, "Multi4", In1A="Osc3", In1B="Osc4")
    cord(p, "Filt1", FMSrc="Multiple1", FBSrc="Multiple4")
    p.set("Filt1", Cutoff=110.0, Res=0.0, KeyFol=0.0, FMDpt1=0.0, FMDpt2=0.0)
    env(p, 1, 6.0, 20.0, 100.0, 8.0)
    outputs(p, "Lowpass1", "Lowpass1", 9.5, 9.5, -20.0, 20.0)
    p.effects("Phase1", "SpRev1")
    p.set("Phase1", Rate=45.0, FB=45.0, Stereo=40.0, Wet=75.0)
    p.set("SpRev1", Wet=18.0, Decay=40.0)


def nylon_pluck(p):
    # A saw and a double pulse through a filter that closes fast: a short
    # plucked string; the delay repeats it.
    voices(p, "poly")
    osc(p, 1, "Saw", 70.0, vol=55.0)
    osc(p, 2, "2Pulse", 40.0, vol=45.0, cents=-5.0)
    p.set("Filt1", Cutoff=60.0, Res=18.0, KeyFol=65.0, FMDpt1=60.0, FMDpt2=20.0)
    env(p, 1, 0.0, 52.0, 0.0, 30.0, velocity=40.0)
    env(p, 2, 0.0, 44.0, 0.0, 25.0, velocity=30.0)
    outputs(p, "Lowpass1", "Lowpass1", 14.0, 14.0, -20.0, 20.0)
    p.effects("Delay1", "SpRev1")
    p.set("Delay1", LDel=3.0, RDel=4.0, SVol=25.0, FeedB=30.0, LP=50.0, Wow=0.0)
    p.set("SpRev1", Wet=18.0)


def pulse_arp(p):
    # The sequencer plays the notes: row Seq4 (steps 1-4, at 32nds) opens a
    # gate every sixteenth that triggers Env1 with its accent, row Seq16
    # (steps 5-16, at sixteenths) transposes both oscillators. Osc1 reads its
    # wave from the table of MMap1; MMap2 maps the key to the cutoff; LFO2's
    # random steps, quantised to four levels, change the width of Osc2 every
    # eighth.
    voices(p, "poly")
    p.set("Seq1", Time=0, Div=2.0, gate=2, Mul4=2)
    seq_steps(p, 1, [100, 0, 60, 0] + [0, 24, 14, 24, 6, 24, 14, 30, 0, 24, 20, 38])
    osc(p, 1, "Saw", 0.0, vol=60.0, FMSrc=SIGNAL["Seq16"], FMDpt=50.0, FMRes=2)
    osc(p, 2, "Square", 45.0, vol=35.0, cents=5.0, FMSrc=SIGNAL["Seq16"], FMDpt=50.0, FMRes=2,
        PDSrc=SIGNAL["Quantiser1"], PDDpt=30.0)
    cord(p, "Cordx", Qtz1S="LFO2 Rnd")
    p.set("Cordx", Qtz1=4.0)
    p.set("LFO2", Sync=LFO_RATE["1/8"], Trig=1)
    p.set("Cordx", Map1=1)
    cord(p, "Cordx", CVSrc2="Seq4")
    p.map_steps("MMap1", [0.9, 0.7, 0.2, -0.3, 0.5, 0.1, -0.6, -0.2, 0.4, -0.1, -0.8, -0.5, 0.3, -0.4, -0.9, -0.2])
    p.set("MMap2", Mode=MAP_MODE["Key"])
    p.map_steps("MMap2", [(k % 12) / 12.0 - 0.3 for k in range(128)])
    cord(p, "Filt1", FMSrc2="Map2")
    p.set("Filt1", Cutoff=68.0, Res=30.0, KeyFol=40.0, FMDpt1=45.0, FMDpt2=12.0)
    env(p, 1, 0.0, 30.0, 0.0, 20.0, velocity=50.0, Trig=TRIGGER["ModSeq1"])
    env(p, 2, 0.0, 22.0, 0.0, 20.0)
    outputs(p, "Lowpass1", "Lowpass1", 22.0, 22.0, -30.0, 30.0)
    p.effects("Delay1", "SpRev1")
    p.set("Delay1", LDel=3.0, RDel=3.0, SVol=28.0, FeedB=35.0, LP=50.0, Wow=0.0)
    p.set("SpRev1", Wet=15.0)


def trance_gate(p):
    # A stack of three voices per key (root, fifth, octave) gated in
    # sixteenths: MMap1 reads a bar-long LFO ramp through its table, Lag2
    # rounds the edges and Multi3 multiplies the filtered sound by it. The
    # sequencer moves the cutoff and the mod wheel morphs its pattern into a
    # second one.
    voices(p, "poly", stack=(0.0, 7.0, 12.0))
    osc(p, 1, "Saw", 80.0, vol=55.0, cents=-5.0)
    osc(p, 2, "Saw", 80.0, vol=55.0, cents=5.0)
    p.set("LFO1", Sync=LFO_RATE["1/2"], Sym=100.0, Polar=1, Trig=1)
    p.set("MMap1", Mode=MAP_MODE["Map Quantise"], MSrc=SOURCE["LFO1 Tri"])
    p.map_steps("MMap1", [1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0])
    cord(p, "Lag2", Input="Map1")
    p.set("Lag2", Attack=0.3, Release=0.5)
    cord(p, "Multi3", In1A="Lowpass1", InRM="Lag2A")
    p.set("Seq1", Time=0, Div=1.0, gate=2, SnMS=SIGNAL["ModWheel"], SnMD=1.0)
    seq_steps(p, 1, [40, 10, 0, 20, 50, 10, 0, 30, 40, 10, 0, 20, 60, 30, 10, 0])
    seq_steps(p, 2, [0, 30, 60, 30, 0, 40, 80, 40, 0, 30, 60, 30, 0, 50, 90, 50])
    cord(p, "Filt1", FMSrc2="Seq16")
    p.set("Filt1", Cutoff=55.0, Res=28.0, KeyFol=45.0, FMDpt1=15.0, FMDpt2=35.0)
    env(p, 1, 2.0, 50.0, 90.0, 25.0)
    outputs(p, "Multiple3", "Multiple3", 7.5, 7.5, -35.0, 35.0)
    p.effects("Delay1", "SpRev1")
    p.set("Delay1", LDel=3.0, RDel=6.0, SVol=25.0, FeedB=35.0, LP=45.0, Wow=0.0)
    p.set("SpRev1", Wet=20.0)


def wind_noise(p):
    # Pink and white noise through Filt3 and Filt4, band-pass, each swept by
    # its own LFO: wind moving from side to side; the right side follows Env4,
    # which swells later.
    voices(p, "poly")
    osc(p, 1, vol=0.0)
    osc(p, 2, vol=0.0)
    cord(p, "Multi1", In1A="Pink", In1B="White")
    p.set("Multi1", Gain12=60.0)
    cord(p, "Filt3", FMSrc="Multiple1")
    p.set("Filt3", Cutoff=70.0, Res=70.0, KeyFol=40.0, FMSrc1=SOURCE["LFO1 Sine"], FMDpt1=18.0)
    cord(p, "Filt4", FMSrc="Multiple1")
    p.set("Filt4", Cutoff=75.0, Res=70.0, KeyFol=40.0, FMSrc1=SOURCE["LFO2 Sine"], FMDpt1=20.0)
    p.set("LFO1", Sync=LFO_RATE["1s"], Rate=-1.0, Trig=0)
    p.set("LFO2", Sync=LFO_RATE["1s"], Rate=-1.6, Trig=0)
    env(p, 1, 35.0, 50.0, 100.0, 55.0)
    env(p, 4, 45.0, 50.0, 100.0, 65.0)
    p.set("VCA2", VCA=VCA_SOURCE["Env4"])
    outputs(p, "Filter3 BP", "Filter4 BP", 6.4, 6.4, -60.0, 60.0)
    p.effects("SpRev1")
    p.set("SpRev1", Wet=35.0, Decay=60.0)


def noise_riser(p):
    # Ramp1 rises over four seconds and holds: it lifts the pitch of two saws
    # (the first folded by the "Max" fractal, which adds its sub-octave) by
    # two octaves and opens the filter; Ramp2, slower, fades white noise in
    # through Multi2; the distortion roughens it, the flanger rides along.
    voices(p, "poly")
    p.set("Ramp1", Up=80.0, Hold=100.0, Down=50.0, Rest=100.0)
    osc(p, 1, "Saw", 85.0, vol=45.0, cents=-7.0, FMSrc=SIGNAL["Ramp1"], FMDpt=24.0, FMRes=2, FType=FRACTAL["Max"],
        FVal=0.3)
    osc(p, 2, "Saw", 85.0, vol=45.0, cents=7.0, FMSrc=SIGNAL["Ramp1"], FMDpt=24.0, FMRes=2)
    p.set("Ramp2", Up=86.0, Hold=100.0, Down=50.0, Rest=100.0)
    cord(p, "Multi2", In1A="White", InRM="Ramp2")
    cord(p, "Multi1", In1A="Osc1", In1B="Osc2", In2A="Multiple2")
    p.set("Multi1", Gain34=45.0)
    cord(p, "Filt1", FMSrc1="Ramp1")
    p.set("Filt1", Cutoff=48.0, Res=35.0, KeyFol=30.0, FMDpt1=65.0, FMDpt2=20.0)
    env(p, 1, 15.0, 60.0, 100.0, 40.0)
    outputs(p, "Lowpass1", "Lowpass1", 10.9, 10.9, -30.0, 30.0)
    p.effects("Dist1", "Phase1", "Delay1")
    p.set("Dist1", Type=0, Input=26.0, Output=-15.0)
    p.set("Phase1", Type=1, Rate=30.0, FB=45.0, Wet=50.0)
    p.set("Delay1", SVol=25.0, FeedB=40.0, LP=55.0, Wow=0.0)


PRESETS = [
    ("Deep Sub Bass", "A round sine bass with a soft square an octave below; mono, overlapping notes glide briefly "
     "from one to the next.", "Bass:Sub", "Mono, Glide, Static", "Dark, Clean", deep_sub_bass),
    ("Fat Synth Bass", "A saw, a quieter saw-and-square a few cents above it and a rectified square, driven into "
     "the distortion; mono; the mod wheel opens it smoothly.", "Bass:Synth", "Mono", "Hard, Dirty",
     fat_synth_bass),
    ("Acid Bass Line", "One saw into a resonant filter with a short, deep envelope, driven into the distortion; "
     "velocity opens it further and overlapping notes slide.", "Bass:Acid", "Mono, Glide, Static", "Hard, Dirty",
     acid_bass_line),
    ("Solo Lead", "Saw and square with a delayed vibrato that the mod wheel deepens; overlapping notes glide.",
     "Lead:Mono",
     "Mono, Glide, Modulated", "Bright, Clean", solo_lead),
    ("Poly Brass", "Two detuned saws whose filter opens with a slow swell; chords that bite.", "Lead:Poly",
     "Poly", "Bright, Clean", poly_brass),
    ("Sync Lead", "Resonant phase-distortion waves swept by an envelope, the sound of a synced oscillator, driven "
     "into the distortion; duo: the lowest and the highest held key play at once; the mod wheel opens the filter.",
     "Lead:Sync", "Duo, Static", "Bright, Hard, Dirty", sync_lead),
    ("Warm Pad", "A soft saw and a quieter half saw a few cents apart; a slow LFO moves the left and right filters "
     "against each other.", "Pad:Warm", "Poly, Modulated", "Dark, Soft, Clean", warm_pad),
    ("Glass Pad", "A resonant wave that breathes with an LFO and a quiet impulse wave two octaves up, high-passed "
     "and phased.", "Pad:Cold", "Poly, Modulated", "Bright, Soft, Clean", glass_pad),
    ("Evolving Drift", "A fractal wave and a resonant one that a slow ramp opens; random drift in pitch and pan.",
     "Pad:Evolving", "Poly, Modulated", "Soft, Clean", evolving_drift),
    ("Electric Keys", "Phase modulation that dies away like a tine, velocity-sensitive, with tremolo and auto-pan.",
     "Keys:Electric", "Poly, Modulated", "Hard, Clean", electric_keys),
    ("Bell Keys", "An inharmonic phase-modulated bell with a long decay.", "Keys:Bell", "Poly, Static",
     "Bright, Hard, Clean", bell_keys),
    ("Drawbar Organ", "Four cosines at the key, its octave, its twelfth and the octave below; the phaser turns "
     "like a slow rotor.", "Keys:Organ", "Poly, Modulated", "Hard, Clean", drawbar_organ),
    ("Nylon Pluck", "A saw and a double pulse through a filter that closes fast; the delay repeats it.",
     "Keys:Pluck", "Poly", "Bright, Hard, Clean", nylon_pluck),
    ("Pulse Arp", "The sequencer plays sixteenths with accents and transposes them; one oscillator reads its wave "
     "from a mod mapper's table, another maps the key to the cutoff.", "Sequence:Arp", "Poly, Modulated",
     "Bright, Hard, Clean", pulse_arp),
    ("Trance Gate", "Root, fifth and octave on one key, gated in sixteenths by a mod mapper; the sequencer moves "
     "the cutoff and the mod wheel morphs its pattern.", "Sequence:Rhythmic", "Poly, Chord, Modulated",
     "Bright, Hard, Clean", trance_gate),
    ("Wind", "Pink and white noise through two band-pass filters, each swept by its own LFO.", "Effect:Noise",
     "Poly, Modulated", "Bright, Soft", wind_noise),
    ("Noise Riser", "A ramp lifts two saws by two octaves over four seconds and opens the filter, with noise, "
     "distortion and a flanger.", "Effect:Riser", "Poly, Modulated", "Dirty", noise_riser),
]


def quoted(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def meta_block(description, categories, features, character):
    parts = ["/*@Meta", "",
             "Bank:", quoted(BANK), "",
             "Author:", quoted(AUTHOR), "",
             "Description:", quoted(description), "",
             "Categories:", quoted(categories), "",
             "Features:", quoted(features), "",
             "Character:", quoted(character), "",
             "*/"]
    return "\n".join(parts) + "\n"


def build(default):
    """The presets by name: (meta block, patch)."""
    made = {}
    for name, description, categories, features, character, design in PRESETS:
        patch = Patch(default)
        # The first author of a patch, as the patch writer keeps it.
        patch.text_value("PCore", "MidiA", AUTHOR)
        design(patch)
        made[name] = (meta_block(description, categories, features, character), patch)
    return made


def main():
    with open(os.path.join(HERE, "Default.vxp"), encoding="latin-1") as f:
        default = f.read()
    folder = os.path.join(HERE, "Presets")
    os.makedirs(folder, exist_ok=True)
    made = build(default)
    for old in os.listdir(folder):
        if old.endswith(".vxp") and old[:-4] not in made:
            os.remove(os.path.join(folder, old))
    for name, (meta, patch) in made.items():
        with open(os.path.join(folder, name + ".vxp"), "w", encoding="latin-1", newline="\n") as f:
            f.write(meta + patch.text())
    with open(os.path.join(HERE, "Velorin_Presets.tags"), "w") as f:
        f.write(TAG_LIST)
    with open(os.path.join(HERE, "Velorin.nksmap"), "w") as f:
        f.write(NKS_MAP)


if __name__ == "__main__":
    main()
