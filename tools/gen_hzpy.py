#!/usr/bin/env python3
"""Generates resources/config/hzpy.ini, the pinyin table read by get_namepy.

Section [hzpy]; one line per Chinese character: the character, "=", and the
lower-case initial letter of its most common Mandarin reading.

Source: Debian's Unihan readings (package unicode-data),
/usr/share/unicode/Unihan_Readings.txt.bz2. The reading is the first value of
kMandarin (the customary reading); characters without one fall back to
kHanyuPinlu, kXHC1983, kHanyuPinyin, then kTGHZ2013; characters of U+4E00-U+9FFF
still without one are given to ICU's Han-Latin transliteration (uconv, package
icu-devtools) when it is installed.

Usage: tools/gen_hzpy.py [UNIHAN_READINGS] [OUTPUT]
"""
import bz2
import re
import shutil
import subprocess
import sys
import unicodedata

FIELDS = ["kMandarin", "kHanyuPinlu", "kXHC1983", "kHanyuPinyin", "kTGHZ2013"]


def first_reading(field, value):
    """The first pinyin syllable of a field value."""
    if field == "kMandarin":
        return value.split()[0]
    if field == "kHanyuPinlu":          # "zhāng(1234) ..."
        return value.split()[0].split("(")[0]
    # "10012.040:zhāng,cháng ..." -> after the first ':' up to ',' or blank
    m = re.search(r":([^,\s]+)", value)
    return m.group(1) if m else ""


def initial(syllable):
    """Lower-case ASCII initial letter of a pinyin syllable (ń -> n, ḿ -> m)."""
    for ch in unicodedata.normalize("NFD", syllable):
        if "a" <= ch.lower() <= "z":
            return ch.lower()
    return ""


def icu_initials(codepoints):
    """Initials from ICU's transliteration for the given characters, if uconv is there."""
    if not codepoints or not shutil.which("uconv"):
        return {}
    text = "".join(chr(cp) + "\n" for cp in codepoints)
    res = subprocess.run(["uconv", "-x", "Han-Latin; Latin-ASCII"], input=text.encode("utf-8"),
                         capture_output=True, check=False)
    result = {}
    for cp, line in zip(codepoints, res.stdout.decode("utf-8").split("\n")):
        line = line.strip()
        if line and line != chr(cp) and "a" <= line[0].lower() <= "z":
            result[cp] = line[0].lower()
    return result


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode/Unihan_Readings.txt.bz2"
    out = sys.argv[2] if len(sys.argv) > 2 else "resources/config/hzpy.ini"
    readings = {}
    opener = bz2.open if src.endswith(".bz2") else open
    with opener(src, "rt", encoding="utf-8") as f:
        for line in f:
            if not line.startswith("U+"):
                continue
            code, field, value = line.rstrip("\n").split("\t", 2)
            if field in FIELDS:
                readings.setdefault(int(code[2:], 16), {})[field] = value
    table = {}
    for cp, fields in readings.items():
        for field in FIELDS:
            if field in fields:
                letter = initial(first_reading(field, fields[field]))
                if letter:
                    table[cp] = letter
                    break
    gaps = [cp for cp in range(0x4E00, 0xA000) if cp not in table and unicodedata.category(chr(cp)) == "Lo"]
    for cp, letter in icu_initials(gaps).items():
        table[cp] = letter
    missing = [cp for cp in range(0x4E00, 0xA000) if cp not in table and unicodedata.category(chr(cp)) == "Lo"]
    with open(out, "w", encoding="utf-8", newline="\r\n") as f:
        f.write("[hzpy]\n")
        for cp in sorted(table):
            f.write(f"{chr(cp)}={table[cp]}\n")
    print(f"{out}: {len(table)} characters; {len(missing)} assigned in U+4E00-U+9FFF without a reading",
          file=sys.stderr)
    if missing:
        print("without a reading:", " ".join(f"U+{cp:04X}" for cp in missing[:50]), file=sys.stderr)


if __name__ == "__main__":
    main()
