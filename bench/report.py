#!/usr/bin/env python3
"""Prints the benchmark table from Google Benchmark's JSON output.

    bench/report.py LOOKUP_JSON MEMORY_JSON [SPOOLER_JSON [WINE_JSON]]

Each value is the median over the repetitions of one benchmark (the runs
themselves, not Google Benchmark's aggregates, so one repetition works too).
Times are wall-clock times of one call.
"""
import json
import statistics
import sys


def load(path):
    """{(run_name, threads): [run, ...]} of the single repetitions."""
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        if b.get("error_occurred"):
            sys.exit(f"report: {b['name']} failed: {b.get('error_message')}")
        runs.setdefault((b["run_name"], b.get("threads", 1)), []).append(b)
    return data["context"], runs


_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
spreads = []  # (coefficient of variation, name)


def median(runs, name, threads=1, field=None, track=True):
    """Median of one benchmark: its real time in ns, or a counter."""
    # "x/y" names that benchmark and its own variants ("x/y/real_time..."),
    # not "x/y_4k"; a name ending in "/" names all benchmarks under it.
    prefix = name if name.endswith("/") else name + "/"
    key = next((k for k in runs if (k[0] == name or k[0].startswith(prefix))
                and k[1] == threads), None)
    if key is None:
        sys.exit(f"report: no results for {name} at {threads} thread(s)")
    if field is None:
        values = [r["real_time"] * _NS[r["time_unit"]] for r in runs[key]]
    else:
        values = [r[field] for r in runs[key]]
    m = statistics.median(values)
    if track and len(values) > 1 and m > 0:
        spreads.append((statistics.stdev(values) / m, f"{key[0]}"))
    return m, len(values)


def fmt_time(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}" if ns / scale < 100 else \
                f"{ns / scale:.0f} {unit}"
    return f"{ns:.0f} ns"


def fmt_bytes(n):
    return f"{n:,.0f} B"


def fmt_rate(r):
    return f"{r:,.0f} calls/s"


def main(argv):
    if len(argv) not in (3, 4, 5):
        sys.exit(__doc__)
    context, runs = load(argv[1])
    _, mem = load(argv[2])
    spool = load(argv[3])[1] if len(argv) >= 4 else {}
    wine = load(argv[4])[1] if len(argv) == 5 else {}

    rows = []  # scenario, ours, floor or peer, ratio

    def timed(label, ours, other):
        a, reps = median(runs, ours)
        b, _ = median(runs, other)
        rows.append((label, fmt_time(a), fmt_time(b), f"{a / b:.2f}"))
        return reps

    names = {n for (n, _) in runs}
    before = any(n.startswith("one_file/before") for n in names)
    reps = timed("1 one file: lookup / floor", "one_file/ours",
                 "one_file/floor")
    if before:
        timed("1 before: lookup / floor", "one_file/before", "one_file/floor")
    timed("1 (information) lookup / floor of 4 KiB reads", "one_file/ours",
          "one_file/floor_4k")
    timed("2 1,000 files, match last: lookup / floor",
          "thousand_files/ours", "thousand_files/floor")
    if before:
        timed("2 before: lookup / floor", "thousand_files/before",
              "thousand_files/floor")
    timed("3 1 MiB of comments: lookup / floor", "large_file/ours",
          "large_file/floor")
    if before:
        timed("3 before: lookup / floor", "large_file/before",
              "large_file/floor")
    timed("3 1 MiB of comments: lookup / 9 bare reads", "large_file/ours",
          "large_file/bare_reads")
    timed("3 (information) lookup / floor of 4 KiB reads", "large_file/ours",
          "large_file/floor_4k")
    for length in (200, 400):
        timed(f"3 1 MiB of {length}-byte lines: lookup / floor",
              f"lines_{length}/ours", f"lines_{length}/floor")
        if before:
            timed("3 before: lookup / floor", f"lines_{length}/before",
                  f"lines_{length}/floor")
    # The same number of bytes either way: the ratio is the one per byte.
    timed("3 400-byte lines / 200-byte lines, per byte", "lines_400/ours",
          "lines_200/ours")
    if before:
        timed("3 before: 400-byte lines / 200-byte lines, per byte",
              "lines_400/before", "lines_200/before")
    timed("4 DRVNAME, ~300 B file: ours / inih", "profile_small/ours",
          "profile_small/inih")
    timed("4 DRVNAME, 1 MiB file: ours / inih", "profile_large/ours",
          "profile_large/inih")

    threads = sorted({t for (n, t) in runs if n.startswith("threads/")})
    cores = int(context.get("hardware_concurrency", context["num_cpus"]))
    one, _ = median(runs, "threads/", 1, "items_per_second")
    for t in threads:
        r, _ = median(runs, "threads/", t, "items_per_second")
        note = "" if t <= cores else f" (> {cores} cores)"
        rows.append((f"5 100 files, {t} thread{'s' if t > 1 else ''}{note}:"
                     " calls/s, speed-up", fmt_rate(r), fmt_rate(one),
                     f"{r / one:.2f}x"))
    # The speed-up at 8 threads beside the floor's own.
    for label, name in (("ours", "threads/"), ("before", "threads_before/")):
        if not any(n.startswith(name) for n in names):
            continue
        mine = (median(runs, name, 8, "items_per_second")[0] /
                median(runs, name, 1, "items_per_second")[0])
        floor = (median(runs, "threads_floor/", 8, "items_per_second")[0] /
                 median(runs, "threads_floor/", 1, "items_per_second")[0])
        rows.append((f"5 speed-up at 8 threads, {label} / the floor's",
                     f"{mine:.2f}x", f"{floor:.2f}x", f"{mine / floor:.2f}"))

    for counter, what in (("peak_bytes", "PlatAlloc peak"),
                          ("heap_peak_bytes", "whole heap peak")):
        big, _ = median(mem, "memory/100MiB", 1, counter, False)
        small, _ = median(mem, "memory/1KiB", 1, counter, False)
        rows.append((f"6 {what}: 100 MiB file / 1 KiB file", fmt_bytes(big),
                     fmt_bytes(small), f"{big / small:.2f}"))
    big_t, _ = median(mem, "memory/100MiB", 1, None, False)
    small_t, _ = median(mem, "memory/1KiB", 1, None, False)
    rows.append(("6 call time (fault layer): 100 MiB / 1 KiB",
                 fmt_time(big_t), fmt_time(small_t),
                 f"{big_t / small_t:.0f}"))

    if spool:
        names = {n for (n, _) in spool}

        def spooled(label, ours, other, unit="CPU"):
            a, _ = median(spool, ours)
            b, _ = median(spool, other)
            rows.append((label, fmt_time(a), fmt_time(b), f"{a / b:.2f}"))

        spooled("7 process: load + 1 lookup (CPU) / no-dependency library",
                "load/ours", "load/nodeps")
        for counter, what in (("libraries", "libraries mapped"),
                              ("rss_added_kib", "KiB resident added"),
                              ("vsz_added_kib", "KiB virtual added")):
            a, _ = median(spool, "load/ours", 1, counter, False)
            b, _ = median(spool, "load/nodeps", 1, counter, False)
            rows.append((f"7 load: {what} / no-dependency library",
                         f"{a:,.0f}", f"{b:,.0f}",
                         f"{a / b:.2f}" if b else "-"))
        spooled("8 spooler lookup (2 requests) / 2 raw IPP on a kept "
                "connection", "spooler/ours", "spooler/raw_two_requests")
        if any(n.startswith("first_lookup/") for n in names):
            spooled("9 process, first spooler lookup (wall) / lpstat -p",
                    "first_lookup/ours", "first_lookup/lpstat")
            spooled("9 process, first spooler lookup (wall) / libcups "
                    "client, same 2 requests", "first_lookup/ours",
                    "first_lookup/libcups_client")
            for peer in ("lpstat", "libcups_client"):
                a, _ = median(spool, "first_lookup/ours", 1, "cpu_us", False)
                b, _ = median(spool, f"first_lookup/{peer}", 1, "cpu_us",
                              False)
                rows.append((f"9 process, first spooler lookup (CPU) / "
                             f"{peer}", f"{a:,.0f} us", f"{b:,.0f} us",
                             f"{a / b:.2f}"))
        if any(n.startswith("load/before") for n in names):
            spooled("7 before: load + 1 lookup (CPU) / no-dependency library",
                    "load/before", "load/nodeps")
            for counter, what in (("libraries", "libraries mapped"),
                                  ("rss_added_kib", "KiB resident added")):
                a, _ = median(spool, "load/before", 1, counter, False)
                b, _ = median(spool, "load/ours", 1, counter, False)
                rows.append((f"7 before / ours: {what}", f"{a:,.0f}",
                             f"{b:,.0f}", f"{a / b:.2f}" if b else "-"))
            spooled("8 before: spooler lookup / 2 raw IPP on a kept "
                    "connection", "spooler/before", "spooler/raw_two_requests")
            spooled("8 spooler lookup, ours / before", "spooler/ours",
                    "spooler/before")
            if any(n.startswith("first_lookup/before") for n in names):
                spooled("9 process, first spooler lookup (wall), ours / "
                        "before", "first_lookup/ours", "first_lookup/before")

    if wine:
        names = {n for (n, _) in wine}
        for scenario, what in (("win_large_file", "1 MiB of comments"),
                               ("win_one_file", "one file")):
            for who in ("ours", "before"):
                if f"{scenario}/{who}" not in names:
                    continue
                a, _ = median(wine, f"{scenario}/{who}")
                b, _ = median(wine, f"{scenario}/floor")
                label = "lookup" if who == "ours" else "before"
                rows.append((f"9 32-bit DLL under Wine, {what}: {label} / "
                             "floor", fmt_time(a), fmt_time(b),
                             f"{a / b:.2f}"))

    head = ("scenario", "ours (median)", "floor or peer (median)", "ratio")
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(4)]

    def line(cells):
        return "| " + " | ".join(
            c.ljust(w) if i == 0 else c.rjust(w)
            for i, (c, w) in enumerate(zip(cells, widths))) + " |"

    print(line(head))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))
    worst = max(spreads) if spreads else (0.0, "-")
    print(f"\nmedians of {reps} repetitions; largest spread (stdev/median) "
          f"{worst[0] * 100:.1f}% ({worst[1]}). Ratio: ours / floor or peer; "
          "below 1 means ours is faster.")


if __name__ == "__main__":
    main(sys.argv)
