#!/usr/bin/env python3
"""Checks XScreenSaver's settings page for Squelm: well-formed XML whose controls build the command
lines the screen-saver mode takes: --root always, --cycle with the slider's value (default 30),
--scene 1..8 for every palette but the first, which is the default and passes nothing, and
--reduced-motion as a switch.

    check_screensaver_config.py data/squelm.xml
"""
import sys
import xml.etree.ElementTree as ElementTree

SCENES = ("Violet", "Teal", "Amber", "Cobalt", "Magenta", "Lime", "Crimson", "Ice", "Gold")

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def main(path):
    try:
        root = ElementTree.parse(path).getroot()
    except ElementTree.ParseError as error:
        check(False, f"{path} is not well-formed XML: {error}")
        return
    check(root.tag == "screensaver" and root.get("name") == "squelm" and root.get("_label") == "Squelm",
          f"the root element is not <screensaver name=\"squelm\" _label=\"Squelm\">: {root.tag} {root.attrib}")
    check([c.get("arg") for c in root.iter("command")] == ["--root"], "the command is not exactly --root")

    # Every id is unique: XScreenSaver keys the saved settings by it.
    ids = [e.get("id") for e in root.iter() if e.get("id") is not None]
    check(len(ids) == len(set(ids)), f"ids repeat: {ids}")

    sliders = [n for n in root.iter("number") if n.get("arg") == "--cycle %"]
    if check(len(sliders) == 1, "no single <number arg=\"--cycle %\">"):
        slider = sliders[0]
        check(slider.get("type") == "slider", "the cycle control is not a slider")
        low, default, high = (float(slider.get(k, "nan")) for k in ("low", "default", "high"))
        check(0 < low <= default <= high and default == 30, f"cycle range {low}..{high}, default {default}")

    selects = list(root.iter("select"))
    if check(len(selects) == 1, "no single <select> for the first scene"):
        options = selects[0].findall("option")
        check(len(options) == len(SCENES), f"{len(options)} scene options, not {len(SCENES)}")
        for index, (option, name) in enumerate(zip(options, SCENES)):
            wanted = None if index == 0 else f"--scene {index}"
            check(option.get("arg-set") == wanted, f"option {index} sets {option.get('arg-set')!r}, not {wanted!r}")
            check(name in option.get("_label", ""), f"option {index} is not labelled {name}")

    check([b.get("arg-set") for b in root.iter("boolean")] == ["--reduced-motion"],
          "no single boolean setting --reduced-motion")
    description = root.find("_description")
    check(description is not None and description.text and description.text.strip(), "no <_description>")


if __name__ == "__main__":
    main(sys.argv[1])
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)
