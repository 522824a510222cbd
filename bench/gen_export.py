#!/usr/bin/python3
"""Writes a realistic pipe-delimited export for the benchmarks.

    gen_export.py inventory|spend|distinct ROWS OUT [--seed N]

The file looks like what the upstream system exports: Windows-1252 bytes (accented
names, the euro sign as 0x80), '|' between fields, a heading line, CRLF line ends,
some fields in double quotes (a description holding a '|', doubled quotes inside),
a few percent of blank cells in the grouping columns, numbers with and without
decimals.  The same arguments always give the same bytes.

inventory: Warehouse (20) | Description | Part Group (200) | Part Number (50,000,
           like P0012345) | Quantity (integer).  About 80 bytes a line.
distinct:  the inventory's columns with every Part Number different, no blanks and
           short texts (about 29 bytes a line): every line is its own pivot row.
spend:     Supplier (500) | Buyer | Country | Region | Total Cost.  Region is
           "Americas" or "Europe" (always the same four countries each) or, on
           about 1% of lines, blank (then one of four other countries).
"""

import argparse
import os
import random
import sys

CHUNK = 50_000  # lines built and encoded per write

WAREHOUSES = [
    "Montréal", "Rotterdam", "Zürich", "Köln", "São Paulo", "Malmö", "Genève",
    "Kraków", "Düsseldorf", "Lyon", "Porto", "Bergen", "Nürnberg", "Sevilla",
    "Göteborg", "Toulouse", "Århus", "Bruxelles", "Linz", "Québec",
]

GROUP_STEMS = [
    "Fasteners", "Bearings", "Drive", "Electrical", "Seals", "Hydraulics",
    "Pneumatics", "Valves", "Pumps", "Filters", "Motors", "Sensors", "Cables",
    "Fittings", "Tools", "Lubricants", "Safety", "Welding", "Abrasives",
    "Adhesives", "Gaskets", "Springs", "Couplings", "Chains", "Belts",
]
GROUP_QUALIFIERS = [
    "", " - Standard", " - Heavy duty", " - Stainless", " - Métrique",
    " - Imperial", " - Spares", " € Promo",
]

ITEMS = [
    "Hex bolt", "Hex nut", "Washer", "Ball bearing", "Roller bearing", "V-belt",
    "Timing belt", "Roller chain", "Câble gainé", "O-ring", "Joint d'étanchéité",
    "Ball valve", "Check valve", "Gear pump", "Oil filter", "Air filter",
    "Servo motor", "Proximity sensor", "Pressure gauge", "Hose fitting",
    "Torque wrench", "Grease cartridge", "Safety glove", "Welding rod",
    "Grinding disc", "Epoxy adhesive", "Compression spring", "Jaw coupling",
    "Kugellager", "Dichtungsring", "Schraube", "Mutter", "Rondelle", "Écrou",
]
SIZES = [
    "M6 x 20", "M8 x 40", "M10 x 50", "M12 x 60", "6204", "6205", "6306",
    "A42", "B55", "3 m", "5 m", "40 mm", "25 mm", "1/2 in", "3/4 in", "DN25",
    "DN50", "10 bar", "24 V", "230 V", "0.75 kW", "2.2 kW", "size 9", "Ø 12",
]
MATERIALS = [
    "zinc plated", "stainless A2", "stainless A4", "brass", "nitrile", "Viton",
    "galvanised", "cast iron", "aluminium", "polyamide", "bronze", "PTFE",
]
NOTES = [
    "", "", "", "", "", "pack of 10", "pack of 100", "for line 3 only",
    "replaces older model", "supplier price in €", "see drawing", "fragile",
    "keep dry", "bulk bin", "ordered via Händler", "qualité supérieure",
]

SUPPLIER_STEMS = [
    "Acme", "Borealis", "Cordova", "Delta", "Fjord", "Granite", "Helix",
    "Ibérica", "Jura", "Kestrel", "Lumière", "Meridian", "Nordstrøm", "Orion",
    "Polaris", "Quantum", "Rhône", "Sierra", "Tundra", "Ultramar", "Vértice",
    "Weser", "Xanadu", "Yukon", "Zéphyr",
]
SUPPLIER_KINDS = [
    "Castings", "Metals", "Plastics", "Electronics", "Logistics", "Tooling",
    "Chemicals", "Packaging", "Textiles", "Machinery", "Components", "Services",
    "Fördertechnik", "Industrie", "Hydraulique", "Energía", "Euro€Trade",
    "Supply", "Precision", "Systems",
]
SUPPLIER_FORMS = ["", " Inc.", " GmbH", " S.A.", " Ltd", " AG", " S.r.l.", " B.V."]

BUYERS = [
    "M. Becker", "J. Alvarez", "S. Okafor", "L. Rossi", "A. Müller", "C. Dubois",
    "R. Silva", "K. Nowak", "E. Larsen", "P. García", "T. Nakamura", "F. Côté",
    "H. Jansen", "I. Ivanova", "D. O'Brien", "N. Søndergaard", "B. Schön",
    "G. Moreau", "V. Costa", "Z. Öztürk",
]

AMERICAS = ["Brazil", "Canada", "Mexico", "United States"]
EUROPE = ["France", "Germany", "Italy", "Spain"]
UNASSIGNED = ["Japan", "Australia", "India", "Côte d'Ivoire"]


def quoted(text):
    """The field as the exporter writes it: in quotes when it holds '|' or '"'."""
    if "|" in text or '"' in text:
        return '"' + text.replace('"', '""') + '"'
    return text


def part_groups(rng):
    groups = []
    for stem in GROUP_STEMS:
        for qual in GROUP_QUALIFIERS:
            groups.append(stem + qual)
    rng.shuffle(groups)
    return groups  # 25 x 8 = 200


def description(rng):
    text = f"{rng.choice(ITEMS)} {rng.choice(SIZES)}, {rng.choice(MATERIALS)}"
    note = rng.choice(NOTES)
    if note:
        text += " - " + note
    r = rng.random()
    # A few descriptions carry the characters that force quoting.
    if r < 0.015:
        text = text.replace(",", ' | 1/2"', 1)      # a pipe and an inch mark
    elif r < 0.03:
        text += ' | "Rev. B"'                          # a pipe and a quoted word
    elif r < 0.045:
        text = text.replace(",", '" thread,', 1)     # an inch mark only
    return quoted(text)


def write_inventory(rows, out, rng):
    groups = part_groups(rng)
    n_parts = 50_000
    # Each catalogue number belongs to one group and has one description.
    numbers = rng.sample(range(1, 10_000_000), n_parts)
    parts = []
    for num in numbers:
        group = rng.choice(groups)
        parts.append((description(rng), group, f"P{num:07d}"))
    # Warehouses differ in size; some items are far more common than others.
    wh_weights = [1.0 / (i + 1) ** 0.6 for i in range(len(WAREHOUSES))]
    part_weights = [1.0 / (i + 1) ** 0.3 for i in range(n_parts)]

    out.write("Warehouse|Description|Part Group|Part Number|Quantity\r\n".encode("cp1252"))
    done = 0
    while done < rows:
        n = min(CHUNK, rows - done)
        whs = rng.choices(WAREHOUSES, weights=wh_weights, k=n)
        picks = rng.choices(parts, weights=part_weights, k=n)
        lines = []
        rnd = rng.random
        for wh, (desc, group, number) in zip(whs, picks):
            if rnd() < 0.02:
                wh = ""
            if rnd() < 0.02:
                group = ""
            if rnd() < 0.01:
                number = ""
            r = rnd()
            if r < 0.003:
                qty = ""
            elif r < 0.6:
                qty = str(int(rnd() * 50) + 1)
            elif r < 0.95:
                qty = str(int(rnd() * 1000))
            else:
                qty = str(int(rnd() * 25000))
            lines.append(f"{wh}|{desc}|{group}|{number}|{qty}\r\n")
        out.write("".join(lines).encode("cp1252"))
        done += n


def write_distinct(rows, out, rng):
    groups = [f"G{i:02d}" for i in range(40)]
    items = [item[:4] for item in ITEMS]
    numbers = rng.sample(range(1, 10_000_000), rows)
    out.write("Warehouse|Description|Part Group|Part Number|Quantity\r\n".encode("cp1252"))
    for first in range(0, rows, CHUNK):
        lines = []
        rnd = rng.random
        for num in numbers[first:first + CHUNK]:
            wh = WAREHOUSES[int(rnd() * len(WAREHOUSES))]
            item = items[int(rnd() * len(items))]
            group = groups[int(rnd() * len(groups))]
            lines.append(f"{wh}|{item}|{group}|P{num:07d}|{int(rnd() * 1000)}\r\n")
        out.write("".join(lines).encode("cp1252"))


def write_spend(rows, out, rng):
    names = set()
    suppliers = []
    while len(suppliers) < 500:
        name = f"{rng.choice(SUPPLIER_STEMS)} {rng.choice(SUPPLIER_KINDS)}{rng.choice(SUPPLIER_FORMS)}"
        if name in names:
            continue
        names.add(name)
        r = rng.random()
        if r < 0.02:
            name = name.replace(" ", ' "', 1) + '"'   # a nickname in quotes
        elif r < 0.04:
            name = name.replace(" ", " | ", 1)         # a pipe inside the name
        elif r < 0.06:
            suppliers.append('"' + name + '"')         # quoted for no reason
            continue
        suppliers.append(quoted(name))
    sup_weights = [1.0 / (i + 1) ** 0.8 for i in range(len(suppliers))]
    places = [(c, "Americas") for c in AMERICAS] + [(c, "Europe") for c in EUROPE]

    out.write("Supplier|Buyer|Country|Region|Total Cost\r\n".encode("cp1252"))
    done = 0
    while done < rows:
        n = min(CHUNK, rows - done)
        sups = rng.choices(suppliers, weights=sup_weights, k=n)
        buyers = rng.choices(BUYERS, k=n)
        where = rng.choices(places, k=n)
        lines = []
        rnd = rng.random
        for sup, buyer, (country, region) in zip(sups, buyers, where):
            if rnd() < 0.02:
                sup = ""
            if rnd() < 0.01:
                buyer = ""
            if rnd() < 0.01:
                region = ""
                country = UNASSIGNED[int(rnd() * 4)]
            r = rnd()
            amount = rng.lognormvariate(7.0, 1.6)
            if r < 0.002:
                cost = ""
            elif r < 0.012:
                cost = f"-{amount:.2f}"           # credit note
            elif r < 0.15:
                cost = str(int(amount))           # whole amount, no decimals
            elif r < 0.25:
                cost = f"{amount:.1f}"
            else:
                cost = f"{amount:.2f}"
            lines.append(f"{sup}|{buyer}|{country}|{region}|{cost}\r\n")
        out.write("".join(lines).encode("cp1252"))
        done += n


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("shape", choices=["inventory", "spend", "distinct"])
    ap.add_argument("rows", type=int, help="data lines, not counting the heading")
    ap.add_argument("out", help="file to write")
    ap.add_argument("--seed", type=int, default=20240611)
    args = ap.parse_args()
    if args.rows < 0:
        ap.error("ROWS must be >= 0")
    # Seeded per shape and size so that every file is reproducible on its own.
    rng = random.Random(f"{args.seed}:{args.shape}:{args.rows}")
    tmp = args.out + ".tmp"
    with open(tmp, "wb", buffering=1 << 20) as out:
        if args.shape == "inventory":
            write_inventory(args.rows, out, rng)
        elif args.shape == "distinct":
            write_distinct(args.rows, out, rng)
        else:
            write_spend(args.rows, out, rng)

    os.replace(tmp, args.out)


if __name__ == "__main__":
    sys.exit(main())
