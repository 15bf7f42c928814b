#!/usr/bin/python3
# Writes the placeholder skill pictures under assets/PoE1 and assets/PoE2:
# one neutral grey square per picture path that the row tables in
# skills/SkillRows.cpp use (derived from the name, or the row's override),
# plus the few PoE2 pictures no row shows. Each square carries a lighter
# frame and a shade picked from its name, so neighbouring rows differ.
# Needs python3-pil (with WebP). Run from the repository root.
import hashlib
import os
import re

from PIL import Image, ImageDraw

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.join(ROOT, "skills", "SkillRows.cpp")
EXTRA_POE2 = ["frostblink.png", "galvanicfield.png", "summoninfernalhound.png"]


def derived(folder, name):
    return "/Assets/%s/%s.png" % (folder, re.sub(r"[^a-z0-9]", "", name.lower()))


def paths():
    text = open(SOURCE, encoding="utf-8").read()
    found = set()
    for table, folder in (("kPoE1Rows", "PoE1"), ("kPoE2Rows", "PoE2")):
        body = text[text.index(table):]
        body = body[: body.index("};")]
        for name, override in re.findall(r'\{"s\d+", "((?:[^"\\]|\\.)*)", "([^"]*)"', body):
            found.add(override or derived(folder, name.replace('\\"', '"')))
    for extra in EXTRA_POE2:
        found.add("/Assets/PoE2/" + extra)
    return sorted(found)


def draw(path, size=88):
    shade = 70 + hashlib.sha1(path.encode()).digest()[0] % 60
    image = Image.new("RGBA", (size, size), (shade, shade, shade + 8, 255))
    pen = ImageDraw.Draw(image)
    pen.rectangle([3, 3, size - 4, size - 4], outline=(shade + 70, shade + 70, shade + 78, 255), width=4)
    pen.ellipse([size // 3, size // 3, size - size // 3, size - size // 3], fill=(shade + 40, shade + 40, shade + 50, 255))
    return image


def main():
    for path in paths():
        target = os.path.join(ROOT, "assets", *path.split("/")[2:])
        os.makedirs(os.path.dirname(target), exist_ok=True)
        image = draw(path)
        if target.endswith(".webp"):
            image.save(target, "WEBP", lossless=True)
        else:
            image.save(target, "PNG", optimize=True)
    print("%d pictures" % len(paths()))


if __name__ == "__main__":
    main()
