#!/usr/bin/env bash
# Builds the benchmarks in a Release build (build-release/), runs them and
# prints the figures of the README's speed table: CPU time, the median of
# every repetition of every round, at 500 / 2 000 / 10 000 children and the
# growth from 500 to 10 000, the register's cost per child from 250 to 10 000
# children, and the overview against its bare look-ups.
#
# Usage: scripts/bench.sh [program ...]
#   program: a benchmark under bench/ without its ".cpp" (feeengine_bench ...);
#   by default the ones the speed table reads.
# Environment: JOBS (parallel compile jobs, default 2), ROUNDS (rounds,
#   default 3), REPS (repetitions in each run, default 1), OUT (folder for the
#   raw JSON and text, default build-release/bench-results), NO_BUILD=1 (run
#   what is built already), BUILD_DIR (another build folder, with NO_BUILD=1:
#   build/ for a quick look).
#
# Run it on a quiet machine: the figures are the CPU time of the thread doing
# the work, but a busy machine still moves them by half as much again, and the
# virtual machine's own speed drifts from minute to minute; the rounds take the
# sizes in turn, so that a slow minute does not fall on one size alone.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-build-release}
case $build in /*) ;; *) build="$root/$build" ;; esac
jobs=${JOBS:-2}
reps=${REPS:-1}
rounds=${ROUNDS:-3}
out=${OUT:-$build/bench-results}

programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
    programs=(feeengine_bench reports_bench search_bench children_bench memory_bench)
fi
targets=()
for p in "${programs[@]}"; do
    if [ ! -f "bench/$p.cpp" ]; then
        echo "No benchmark bench/$p.cpp" >&2
        exit 2
    fi
    targets+=("bench_$p")
done

if [ "${NO_BUILD:-0}" != 1 ]; then
    # The same compiler launcher as scripts/build.sh, so that the cache serves both.
    launcher=()
    if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
    cmake --build "$build" -j "$jobs" --target "${targets[@]}"
fi

mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen
export XM_BIN_DIR="$build/bin"
# Each size runs in a process of its own, as the program runs with one
# kindergarten: what a smaller one left behind (its freed memory, scattered
# over the heap) does not weigh on the next. The benchmarks without a size
# run after them.
for p in "${programs[@]}"; do
    rm -f "$out/$p".*.json
    : >"$out/$p.txt"
done
for round in $(seq 1 "$rounds"); do
    for p in "${programs[@]}"; do
        echo "== $p, round $round of $rounds" >&2
        for part in 250 500 1000 2000 5000 10000 other; do
            # The sizes in between are the register's alone; elsewhere such
            # arguments stay with the rest (a complexity fit needs them all
            # in one process).
            case $part in
            250 | 1000 | 5000) filter="InBetween/$part\$" ;;
            other) filter='-(/(500|2000|10000)(/|$)|InBetween/)' ;;
            *) filter="/$part(/|\$)" ;;
            esac
            # A program may have no benchmark of this part.
            listed=$("$build/bench/bench_$p" --benchmark_list_tests --benchmark_filter="$filter" 2>/dev/null || true)
            [ -n "$listed" ] || continue
            "$build/bench/bench_$p" \
                --benchmark_filter="$filter" \
                --benchmark_repetitions="$reps" \
                --benchmark_display_aggregates_only=true \
                --benchmark_out="$out/$p.$part.$round.json" \
                --benchmark_out_format=json >>"$out/$p.txt"
        done
    done
done

python3 - "$out" "$reps" "$rounds" "$build" "${programs[@]}" <<'PY'
import glob, json, re, statistics, sys

out, reps, rounds, build, programs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
sizes = (500, 2000, 10000)

# The README's rows by benchmark (the second argument, where there is one,
# picks the case).
labels = {
    "BM_SearchKeystroke/*/2": "fee screen: a search matching thousands (\"z\", 30 %) run and painted",
    "BM_SearchKeystroke/*/0": "fee screen: a search matching a few (\"zx1\") run and painted",
    "BM_SearchKeystroke/*/1": "fee screen: a search matching none run and painted",
    "BM_SearchQuery/*/0": "fee screen: the search query alone, a few (\"zx1\")",
    "BM_SearchQuery/*/1": "fee screen: the search query alone, none",
    "BM_EmptySearch/*": "fee screen: the search box emptied (every child)",
    "BM_FeeScreenShownAgain/*/0": "fee screen shown again, nothing changed",
    "BM_FeeScreenShownAgain/*/1": "fee screen shown again after a change (list and child read again)",
    "BM_LoginToPaintedMainWindow/*": "login to the main window painted on the fee screen (without the password check)",
    "BM_ChildManagementOpened/*": "child management opened (made, tree filled, shown, painted)",
    "BM_TreeFill/*": "child management tree filled",
    "BM_RegisterQueryAndLines/*": "register list query and lines (every child: printing)",
    "BM_RegisterScreenShown/*": "register screen shown (first page read, sized, painted)",
    "BM_BirthdaysOfTheMonth/*": "birthdays of the month",
    "BM_TreeFillFromEmptyCaches/*": "child management tree filled, from emptied processor caches",
    "BM_RegisterQueryAndLinesFromEmptyCaches/*": "register list query and lines, from emptied processor caches",
    "BM_BirthdaysOfTheMonthFromEmptyCaches/*": "birthdays of the month, from emptied processor caches",
    "BM_OneClassList/*": "one class's list",
    "BM_ResidentAfterFeeScreen/*": "resident memory, main window painted on the fee screen (MiB)",
    "BM_FeeScreenChildChosen/*": "fee screen: everything read when a child is chosen",
    "BM_FeeScreenOneChild/*": "fee computation of one child, on its own (its own read of the file)",
    "BM_WholeKindergarten/*": "fee computation of every child one by one inside a read (whole kindergarten)",
    "BM_ArrearsOneChild/*": "one child's arrears on its own",
    "BM_WholeKindergartenInOneBatch/*": "every child's fees in one batch (arrears query, overview)",
    "BM_ChildRowInAReadOfItsOwn/*": "one child's row in a read of its own (the lock a computation on its own pays)",
    "BM_ChildRowInsideARead/*": "one child's row inside a read",
}

def fmt(value, unit):
    if value is None:
        return "-"
    unit = {"us": "µs"}.get(unit, unit)
    if unit == "MiB":
        return "%.0f MiB" % value
    if value >= 100:
        return "%.0f %s" % (value, unit)
    if value >= 10:
        return "%.1f %s" % (value, unit)
    return "%.2f %s" % (value, unit)

rows = {}    # family -> {size: (value, unit)}
single = {}  # name -> (value, unit)
order = []
def results(p):
    # The runs of one program: a file for each size (and one for the rest) in
    # each round.
    found = []
    for path in sorted(glob.glob("%s/%s.*.json" % (out, p))):
        try:
            with open(path) as f:
                found.extend(json.load(f).get("benchmarks", []))
        except (OSError, ValueError) as e:
            print("%s: unreadable results (%s)" % (path, e), file=sys.stderr)
    if not found:
        print("%s: no results" % p, file=sys.stderr)
    return found

# Every repetition of every round, by benchmark; the figure is their median.
runs = {}
for p in programs:
    for b in results(p):
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        value, unit = b["cpu_time"], b["time_unit"]
        if "RSS_MiB" in b:
            value, unit = b["RSS_MiB"], "MiB"
        runs.setdefault(b["run_name"], []).append((value, unit))

for name, values in runs.items():
    value = statistics.median(v for v, _ in values)
    unit = values[0][1]
    # Options in the name (iterations:3) are not part of the row's label.
    parts = [part for part in name.split("/") if ":" not in part]
    if len(parts) > 1 and parts[1].isdigit() and int(parts[1]) in sizes:
        family = "/".join([parts[0], "*"] + parts[2:])
        if family not in rows:
            rows[family] = {}
            order.append(family)
        rows[family][int(parts[1])] = (value, unit)
    else:
        single[name] = (value, unit)
        order.append(name)

print("CPU time, median of %s rounds of %s repetitions each (%s)" % (rounds, reps, build))
print()
print("| | 500 | 2 000 | 10 000 | growth 500 → 10 000 |")
print("|---|---|---|---|---|")
for key in order:
    if key in rows:
        r = rows[key]
        cells = [fmt(*r[s]) if s in r else "-" for s in sizes]
        growth = "-"
        if 500 in r and 10000 in r and r[500][0] > 0:
            growth = "%.2g×" % (r[10000][0] / r[500][0])
        print("| %s | %s | %s | %s | %s |" % (labels.get(key, key), cells[0], cells[1], cells[2], growth))
whole = rows.get("BM_WholeKindergarten/*")
if whole:
    # The README lists it per child.
    per = {n: (v * {"ms": 1000.0, "s": 1e6}.get(u, 1.0) / n, "us") for n, (v, u) in whole.items()}
    cells = [fmt(*per[n]) if n in per else "-" for n in sizes]
    growth = "%.2g×" % (per[10000][0] / per[500][0]) if 500 in per and 10000 in per and per[500][0] > 0 else "-"
    print("| fee computation of one child inside a read (every child one by one) | %s | %s | %s | %s |" % (cells[0], cells[1], cells[2], growth))
print()
# The register's cost per child at every size it runs at.
register = dict(rows.get("BM_RegisterQueryAndLines/*", {}))
for key in list(order):
    m = re.fullmatch(r"BM_RegisterQueryAndLinesInBetween/(\d+)", key)
    if m and key in single:
        register[int(m.group(1))] = single.pop(key)
if register:
    scale = {"ms": 1000.0, "s": 1e6, "us": 1.0}
    print("register list query and lines, per child: " +
          ", ".join("%s: %.2f µs" % ("{:,}".format(n).replace(",", " "), v * scale.get(u, 1.0) / n)
                    for n, (v, u) in sorted(register.items())))
    print()
for key in order:
    if key in single:
        print("%s: %s" % (key, fmt(*single[key])))

bare = single.get("BM_OverviewBareLookups")
if bare and bare[0] > 0:
    print()
    for name, what in (("BM_Overview", "the report (xinmiao-cli overview)"), ("BM_OverviewScreen", "the screen (sftemp filled)")):
        if name in single:
            print("overview at 2 000 children, %s: %s, %.2f× its bare look-ups (%s)"
                  % (what, fmt(*single[name]), single[name][0] / bare[0], fmt(*bare)))
one = rows.get("BM_FeeScreenOneChild/*")
if one:
    print()
    print("one child's fee computation on its own: %s (goal: under 15 µs at every size)"
          % ", ".join(fmt(*one[s]) for s in sizes if s in one))
PY
