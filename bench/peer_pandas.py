#!/usr/bin/python3
"""The same report done the way a user would otherwise do it, as the benchmarks' yardstick.

    peer_pandas.py inventory|spend IN OUT

Reads the export with pandas (sep='|', Windows-1252, '"' as quote character), builds
the pivot with subtotals and totals, and writes a workbook with xlsxwriter holding a
data sheet with every imported value and a pivot sheet.

inventory: rows grouped by columns 1, 3 and 4, column 5 summed, a subtotal row after
           each column-1 group and a grand total at the end; blank items dropped.
spend:     column 1 down, column 4 / column 3 across, column 5 summed, with row and
           column totals (margins); blank column-4 items kept as "(blank)".
"""

import sys

import pandas as pd


def read_export(path):
    return pd.read_csv(path, sep="|", encoding="cp1252", quotechar='"')


def inventory_pivot(df):
    c1, _, c3, c4, c5 = df.columns[:5]
    value = "Sum of " + c5
    detail = (df.groupby([c1, c3, c4], sort=True)[c5].sum()
              .reset_index().rename(columns={c5: value}))
    pieces = []
    for key, block in detail.groupby(c1, sort=True):
        pieces.append(block)
        pieces.append(pd.DataFrame({c1: [f"{key} Total"], value: [block[value].sum()]}))
    pieces.append(pd.DataFrame({c1: ["Grand Total"], value: [detail[value].sum()]}))
    return pd.concat(pieces, ignore_index=True), False


def spend_pivot(df):
    c1, _, c3, c4, c5 = df.columns[:5]
    df = df.copy()
    df[c4] = df[c4].fillna("(blank)")
    table = pd.pivot_table(df, index=c1, columns=[c4, c3], values=c5, aggfunc="sum",
                           margins=True, margins_name="Grand Total")
    return table, True


def main(argv):
    if len(argv) != 4 or argv[1] not in ("inventory", "spend"):
        print(__doc__.strip().split("\n\n")[1].strip(), file=sys.stderr)
        return 2
    shape, src, dst = argv[1], argv[2], argv[3]
    df = read_export(src)
    pivot, keep_index = inventory_pivot(df) if shape == "inventory" else spend_pivot(df)
    with pd.ExcelWriter(dst, engine="xlsxwriter") as writer:
        df.to_excel(writer, sheet_name="Data", index=False)
        pivot.to_excel(writer, sheet_name="Pivot", index=keep_index)
    print(dst)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
