"""Runs the benchmarks of scripts/bench against bench-standin and prints the ratios (bench/README.md).

Every ratio is formed inside one run: each round measures both sides, and the table shows the median,
minimum and maximum of the per-round ratios.
"""

import argparse
import array
import asyncio
import json
import os
import re
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def native(build, *arguments):
    out = subprocess.run([os.path.join(build, "bench", "bench-native"), *map(str, arguments)], check=True,
                         capture_output=True, text=True, timeout=600).stdout
    fields = dict(re.findall(r"(\w+) (\S+)", out))
    return float(fields["seconds"]), int(fields["rows"]), int(fields["peak_kb"])


def child(*arguments):
    """This script in a fresh interpreter, so that its peak memory is the measured step's own."""
    out = subprocess.run([sys.executable, os.path.abspath(__file__), "--child", *map(str, arguments)],
                         check=True, capture_output=True, text=True, timeout=600).stdout
    return json.loads(out.strip().splitlines()[-1])


def library_python(port, rows):
    import varnel_link as vl

    received = [0]
    done = threading.Event()

    def on_rows(batch):
        received[0] += len(batch)
        if received[0] >= rows:
            done.set()

    link = vl.VarnelLink("127.0.0.1", str(port))
    link.set_event_handler(vl.VarnelLinkEventHandler.make_live_data_rows_event_handler(on_rows))
    start = time.perf_counter()
    error = link.connect()
    if error:
        raise RuntimeError(f"connect failed: {error}")
    if not done.wait(300):
        raise RuntimeError("rows missing")
    seconds = time.perf_counter() - start
    link.disconnect()
    return seconds


def websockets_client(port, rows):
    """What a user would write without the library: websockets + json, the same callback."""
    from websockets.asyncio.client import connect

    received = [0]

    def on_rows(batch):
        received[0] += len(batch)

    async def run():
        async with connect(f"ws://127.0.0.1:{port}/", max_size=None, compression=None) as ws:
            while received[0] < rows:
                message = json.loads(await ws.recv())
                if message.get("type") == "EVENT":
                    event = message["event"]
                    if event.get("type") == "LIVE_DATA_ROWS":
                        on_rows(event["data"])

    start = time.perf_counter()
    asyncio.run(run())
    return time.perf_counter() - start


def resident_kb():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def peak_kb():
    import resource

    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def finished_job(port, rows):
    """A connected facade and its finished job, whose result has `rows` rows."""
    import varnel_link as vl
    from varnel_link import meas

    link = vl.VarnelLink("127.0.0.1", str(port))
    if link.connect():
        raise RuntimeError("connect failed")
    job = meas.OcvJob(duration=float(rows), output_data_rate=1.0)
    if link.do_job(job):
        raise RuntimeError("job failed")
    return link, job


def child_fetch(build, port, rows):
    link, job = finished_job(port, rows)
    # The same download by hand first, from the same peer: what the library adds is the difference.
    raw_seconds, raw_bytes, _ = native(build, "raw-download", port)
    if raw_bytes != 24 * rows:
        raise RuntimeError("raw download of the wrong size")
    base = resident_kb()
    start = time.perf_counter()
    dataset = link.get_job_result_data(job)
    seconds = time.perf_counter() - start
    peak = peak_kb() - base
    if dataset.get_row_count() != rows:
        raise RuntimeError("wrong row count")
    start = time.perf_counter()
    tracks = dataset.get_tracks()
    tracks_seconds = time.perf_counter() - start
    # Python's own list of the same doubles, from their bytes.
    raw = array.array("d", bytes(8 * rows * len(tracks)))
    start = time.perf_counter()
    as_list = list(raw)
    list_seconds = time.perf_counter() - start
    del as_list, tracks
    link.disconnect()
    print(json.dumps({"seconds": seconds, "raw_seconds": raw_seconds, "peak_kb": peak, "tracks": tracks_seconds,
                      "list": list_seconds}))


def child_append(port, rows, counts):
    import varnel_link as vl

    link, job = finished_job(port, rows)
    part = link.get_job_result_data(job)
    link.disconnect()
    result = {}
    for count in counts:
        total = vl.DcDataset()
        start = time.perf_counter()
        for _ in range(count):
            total.append(part)
        append_seconds = time.perf_counter() - start
        start = time.perf_counter()
        total.get_dc_track("potential")
        track_seconds = time.perf_counter() - start
        result[count] = {"append_us": append_seconds / count * 1e6, "track_ns": track_seconds / (count * rows) * 1e9}
    print(json.dumps(result))


def run_child(arguments):
    kind = arguments[0]
    if kind == "fetch":
        child_fetch(arguments[1], int(arguments[2]), int(arguments[3]))
    elif kind == "append":
        child_append(int(arguments[1]), int(arguments[2]), [int(c) for c in arguments[3:]])


def summary(values):
    return statistics.median(values), min(values), max(values)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--events", type=int, default=100000, help="1-row events per round")
    parser.add_argument("--result-mb", type=float, default=100.0, help="size of the fetched result")
    parser.add_argument("--append-base", type=int, default=100, help="appends at 1x (then 4x, 16x)")
    parser.add_argument("--smoke", action="store_true", help="a few seconds: checks that everything runs")
    parser.add_argument("--child", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    if options.child:
        run_child(options.child)
        return
    if options.smoke:
        options.rounds, options.events, options.result_mb, options.append_base = 1, 2000, 2.0, 4
    build = os.path.abspath(options.build)
    result_rows = int(options.result_mb * 1024 * 1024 / 24)
    standin = subprocess.Popen([os.path.join(build, "bench", "bench-standin"), "--events", str(options.events),
                                "--result-rows", str(result_rows), "--time-limit", "3600"],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        ports = dict(re.findall(r"(LIVE1|LIVE100|BLOB|DOUBLE) (\d+)", standin.stdout.readline()))
        if len(ports) != 4:
            raise RuntimeError("bench-standin did not start")
        rows = {"LIVE1": options.events, "LIVE100": max(options.events // 100, 1) * 100}
        frames = {"LIVE1": options.events + 1, "LIVE100": max(options.events // 100, 1) + 1}
        ratios = {}

        def add(name, value):
            ratios.setdefault(name, []).append(value)

        counts = [options.append_base, 4 * options.append_base, 16 * options.append_base]
        for round_ in range(options.rounds):
            for key, label in (("LIVE1", "1 row"), ("LIVE100", "100 rows")):
                port, n = ports[key], rows[key]
                py_lib = library_python(port, n)
                py_ws = websockets_client(port, n)
                nat_lib, _, _ = native(build, "library", port, n)
                raw, _, _ = native(build, "raw", port, frames[key])
                raw_json, parsed, _ = native(build, "raw-json", port, frames[key])
                async_json, parsed_async, _ = native(build, "async-json", port, frames[key])
                assert parsed == n == parsed_async
                add(f"live, {label}/event: library + Python callback / websockets+json client (rows/s)", py_ws / py_lib)
                add(f"live, {label}/event: library + native callback / Beast receive + Boost.JSON parse", raw_json / nat_lib)
                add(f"live, {label}/event: library + native callback / async Beast receive + Boost.JSON parse",
                    async_json / nat_lib)
                add(f"live, {label}/event: library + native callback / Beast receive only", raw / nat_lib)
            fetch = child("fetch", build, ports["DOUBLE"], result_rows)
            raw_blob, _, raw_peak = native(build, "raw-blob", ports["BLOB"])
            doubles_kb = result_rows * 24 / 1024
            add(f"fetch {options.result_mb:g} MB to DcDataset: time / raw download from the same peer (lower is better)",
                fetch["seconds"] / fetch["raw_seconds"])
            add("fetch: time / Beast receive of the bytes pre-encoded (lower is better)", fetch["seconds"] / raw_blob)
            add("fetch: peak memory growth / size of the doubles (lower is better)", fetch["peak_kb"] / doubles_kb)
            add("fetch: Beast receive peak memory growth / size of the doubles", raw_peak / doubles_kb)
            add("track lists for Python (get_tracks) / list(array) of the same doubles (lower is better)",
                fetch["tracks"] / fetch["list"])
            grown = child("append", ports["DOUBLE"], 1000, *counts)
            for count in counts[1:]:
                factor = count // counts[0]
                add(f"DcDataset.append of 1000 rows: cost per append at {factor}x / 1x appends (1 = linear)",
                    grown[str(count)]["append_us"] / grown[str(counts[0])]["append_us"])
                add(f"get_dc_track: cost per row at {factor}x / 1x size (1 = linear)",
                    grown[str(count)]["track_ns"] / grown[str(counts[0])]["track_ns"])
            print(f"round {round_ + 1}/{options.rounds} done", file=sys.stderr, flush=True)

        width = max(len(name) for name in ratios)
        print(f"{'ratio (higher is faster unless noted), ' + str(options.rounds) + ' rounds':<{width}}  median     min     max")
        for name, values in ratios.items():
            median, low, high = summary(values)
            print(f"{name:<{width}}  {median:6.2f}  {low:6.2f}  {high:6.2f}")
    finally:
        standin.stdin.close()
        standin.wait(timeout=30)


if __name__ == "__main__":
    main()
