#!/usr/bin/python3
"""Writes core/fold_tables.inc: the character tables through which the find folds a text
(canonical composition, simple case folding, full-width and half-width forms), from the
Unicode database of this Python. Run again only to move to a newer Unicode version:

    scripts/make_fold_tables.py > core/fold_tables.inc
"""
import sys
import unicodedata as ud

MAX = 0x110000
SURROGATES = range(0xD800, 0xE000)


def chars():
    for cp in range(MAX):
        if cp in SURROGATES:
            continue
        yield cp


def hangul(cp):
    return 0xAC00 <= cp <= 0xD7A3


def main():
    out = sys.stdout
    decomp = {}   # cp -> full canonical decomposition (Hangul syllables left to the code)
    ccc = {}
    for cp in chars():
        c = chr(cp)
        k = ud.combining(c)
        if k:
            ccc[cp] = k
        if hangul(cp):
            continue
        d = ud.normalize("NFD", c)
        if d != c:
            decomp[cp] = [ord(x) for x in d]
    # Primary composites: a canonical pair that NFC puts back together.
    pairs = []
    for cp in chars():
        if hangul(cp):
            continue
        raw = ud.decomposition(chr(cp))
        if not raw or raw.startswith("<"):
            continue
        parts = [int(x, 16) for x in raw.split()]
        if len(parts) != 2:
            continue
        if ud.normalize("NFC", chr(parts[0]) + chr(parts[1])) == chr(cp):
            pairs.append((parts[0], parts[1], cp))
    pairs.sort()
    seconds = sorted({p[1] for p in pairs})
    # Simple case folding: one character to one.
    case = []
    for cp in chars():
        c = chr(cp)
        f = c.casefold()
        if len(f) != 1:
            f = c.lower()
        if len(f) == 1 and f != c:
            case.append((cp, ord(f)))
    # Full-width and half-width forms, and the ideographic space.
    width = []
    for cp in [0x3000] + list(range(0xFF01, 0xFFEF)):
        c = chr(cp)
        k = ud.normalize("NFKC", c)
        if len(k) == 1 and k != c:
            width.append((cp, ord(k)))

    out.write("// Made by scripts/make_fold_tables.py from Unicode %s; do not edit.\n" % ud.unidata_version)
    out.write("// clang-format off\n")
    pool = []
    rows = []
    for cp in sorted(decomp):
        rows.append((cp, len(pool), len(decomp[cp])))
        pool.extend(decomp[cp])
    out.write("static const std::uint32_t kDecompPool[] = {\n")
    for i in range(0, len(pool), 12):
        out.write("  " + ", ".join("0x%X" % x for x in pool[i:i + 12]) + ",\n")
    out.write("};\n")
    out.write("static const Decomp kDecomp[] = {\n")
    for cp, off, n in rows:
        out.write("  {0x%X, %d, %d},\n" % (cp, off, n))
    out.write("};\n")
    out.write("static const Ccc kCcc[] = {\n")
    for cp in sorted(ccc):
        out.write("  {0x%X, %d},\n" % (cp, ccc[cp]))
    out.write("};\n")
    out.write("static const Pair kPairs[] = {\n")
    for a, b, c in pairs:
        out.write("  {0x%X, 0x%X, 0x%X},\n" % (a, b, c))
    out.write("};\n")
    out.write("static const std::uint32_t kSeconds[] = {\n")
    for i in range(0, len(seconds), 12):
        out.write("  " + ", ".join("0x%X" % x for x in seconds[i:i + 12]) + ",\n")
    out.write("};\n")
    out.write("static const Map kCase[] = {\n")
    for a, b in case:
        out.write("  {0x%X, 0x%X},\n" % (a, b))
    out.write("};\n")
    out.write("static const Map kWidth[] = {\n")
    for a, b in width:
        out.write("  {0x%X, 0x%X},\n" % (a, b))
    out.write("};\n")
    out.write("// clang-format on\n")


main()
