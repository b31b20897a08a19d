#!/usr/bin/env python3
"""Writes the factory presets (Presets/*.vxp) and the product's tag list and
NKS map beside this file.

Each preset is the default patch as the product writes it (Default.vxp
beside this file) with a few parameters of its modules changed and a meta
block naming its bank, author, description and tags. Run it from anywhere;
it writes beside itself. The outputs are committed, so the build needs no
Python.
"""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))

# The tag groups the browser's tag filter shows: categories with their
# sub-categories, then features and character.
TAG_LIST = """Favourites: 8

Categories:
'Bass:Sub, Synth, Acid, Lead:Mono, Poly, Sync, Pad:Warm, Cold, Evolving, Keys:Electric, Bell, Organ, Sequence:Arp, Rhythmic, Effect:Noise, Riser'

Features:
'Mono, Poly, Glide, Chord, Modulated, Static'

Character:
'Dark, Bright, Soft, Hard, Clean, Dirty'
"""

NKS_MAP = """Synth
NKSVersion=1.5
Category, 'Bass', 'Sub', 'Bass', 'Synth'
Category, 'Bass', 'Synth', 'Bass', 'Synth'
Feature, 'Mono', 'Monophonic'
Character, 'Dark', 'Dark'
Character, 'Bright', 'Bright'
Mode, 'Analog'
"""

# name, author, description, categories, features, character, changes {module: {parameter: value}}
PRESETS = [
    ("Deep Sub Bass", "Velorin Team", "A round sub bass for low lines.", "Bass:Sub", "Mono", "Dark, Soft",
     {"Filt1": {"Cutoff": 18.0, "Res": 10.0}, "ENV1": {"Atk": 1.0, "Dec": 40.0, "Sus": 80.0, "Rel": 20.0}}),
    ("Acid Bass Line", "Velorin Team", "Resonant and squelchy; play it with glide.", "Bass:Acid", "Mono, Glide",
     "Bright, Hard", {"Filt1": {"Cutoff": 28.0, "Res": 78.0}, "ENV2": {"Dec": 28.0, "Sus": 10.0}}),
    ("Fat Synth Bass", "Mira Holt", "Wide bass with a short pluck.", "Bass:Synth", "Mono", "Dirty",
     {"Filt1": {"Cutoff": 42.0, "Res": 35.0}, "Osc1": {"PDVal": 80.0}}),
    ("Solo Lead", "Mira Holt", "A singing lead that opens with the mod wheel.", "Lead:Mono", "Mono, Modulated",
     "Bright", {"Filt1": {"Cutoff": 64.0, "Res": 30.0}, "ENV1": {"Atk": 6.0, "Rel": 35.0}}),
    ("Sync Lead", "Velorin Team", "Hard-edged lead.", "Lead:Sync", "Mono", "Hard, Bright",
     {"Filt1": {"Cutoff": 80.0}, "Osc1": {"Tune": 12.0, "PDVal": 90.0}}),
    ("Poly Brass Lead", "Jon Weller", "Chords that bite.", "Lead:Poly", "Poly, Chord", "Bright",
     {"Filt1": {"Cutoff": 55.0, "Res": 20.0}, "ENV1": {"Atk": 14.0}}),
    ("Warm Pad", "Jon Weller", "Slow and soft, for long chords.", "Pad:Warm", "Poly, Chord", "Soft, Dark",
     {"Filt1": {"Cutoff": 30.0}, "ENV1": {"Atk": 60.0, "Rel": 70.0}}),
    ("Glass Pad", "Mira Holt", "Cold and airy.", "Pad:Cold", "Poly", "Bright, Clean",
     {"Filt1": {"Cutoff": 74.0, "Res": 12.0}, "ENV1": {"Atk": 45.0, "Rel": 65.0}}),
    ("Evolving Drift", "Velorin Team", "Moves slowly under a held chord.", "Pad:Evolving", "Poly, Modulated",
     "Soft", {"Filt1": {"Cutoff": 40.0, "Res": 45.0}, "ENV1": {"Atk": 70.0, "Rel": 80.0}}),
    ("Electric Keys", "Jon Weller", "A soft electric piano.", "Keys:Electric", "Poly", "Soft, Clean",
     {"Filt1": {"Cutoff": 48.0}, "ENV1": {"Atk": 1.0, "Dec": 62.0, "Sus": 30.0, "Rel": 30.0}}),
    ("Bell Keys", "Mira Holt", "Bright bells with a long tail.", "Keys:Bell", "Poly, Static", "Bright",
     {"Filt1": {"Cutoff": 85.0}, "ENV1": {"Atk": 0.0, "Dec": 70.0, "Sus": 0.0, "Rel": 75.0}}),
    ("Arp Pluck", "Velorin Team", "Short plucks for arpeggios.", "Sequence:Arp", "Mono", "Bright, Hard",
     {"Filt1": {"Cutoff": 58.0, "Res": 40.0}, "ENV1": {"Atk": 0.0, "Dec": 25.0, "Sus": 0.0, "Rel": 15.0}}),
]


def quoted(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def meta_block(name, author, description, categories, features, character):
    parts = ["/*@Meta", "",
             "Bank:", quoted("Factory"), "",
             "Author:", quoted(author), "",
             "Description:", quoted(description), "",
             "Categories:", quoted(categories), "",
             "Features:", quoted(features), "",
             "Character:", quoted(character), "",
             "*/"]
    return "\n".join(parts) + "\n"


def change(patch, changes):
    """Sets parameters inside their module's "#cm=" section."""
    lines = patch.split("\n")
    module = None
    done = set()
    for i, line in enumerate(lines):
        if line.startswith("#cm="):
            module = line[4:]
            continue
        m = re.match(r"^([A-Za-z0-9_]+)=", line)
        if m and module in changes and m.group(1) in changes[module]:
            lines[i] = "%s=%.2f" % (m.group(1), changes[module][m.group(1)])
            done.add((module, m.group(1)))
    wanted = {(mod, p) for mod, params in changes.items() for p in params}
    missing = wanted - done
    if missing:
        raise SystemExit("parameters not in the default patch: %s" % sorted(missing))
    return "\n".join(lines)


def main():
    with open(os.path.join(HERE, "Default.vxp"), encoding="latin-1") as f:
        default = f.read()
    folder = os.path.join(HERE, "Presets")
    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        if old.endswith(".vxp"):
            os.remove(os.path.join(folder, old))
    for name, author, description, categories, features, character, changes in PRESETS:
        text = meta_block(name, author, description, categories, features, character) + change(default, changes)
        with open(os.path.join(folder, name + ".vxp"), "w", encoding="latin-1", newline="\n") as f:
            f.write(text)
    with open(os.path.join(HERE, "Velorin_Presets.tags"), "w") as f:
        f.write(TAG_LIST)
    with open(os.path.join(HERE, "Velorin.nksmap"), "w") as f:
        f.write(NKS_MAP)


main()
