#!/usr/bin/env python3
"""Start-up time, memory and idle CPU of the note program with many notes.

Usage:
    bench/bench_startup.py [--program PATH] [--counts 1,100,1000] [--runs 3]
                           [--idle-seconds 30] [--timeout 120]

    --program       the note program (default: build/bin/orvalet of this tree;
                    nothing is built here)
    --counts        note counts to measure, comma-separated
    --runs          launches per count; the start-up time reported is their median
    --idle-seconds  length of the idle CPU window (30 for the real figure,
                    e.g. 5 for a quick look; the result is scaled to 30 s)
    --timeout       seconds to wait for a launch to report that it is ready

For every count a fresh temporary data folder gets a note store with that many
visible notes on a grid across a 1920x1080 screen (no docked notes, all seven
colours, short texts) and English texts. One Xvfb server serves the whole run;
there is no compositor or window manager. Each launch gets its own temporary
XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR and PIMO_STARTUP_PROBE=1,
so the program prints "PIMO-READY <monotonic ms> <windows shown>" once every
note window is shown.

Measured per count:
  start-up  from just before the launch to the PIMO-READY time (both on
            CLOCK_MONOTONIC), median of --runs launches;
  memory    VmRSS of the program 2 s after ready (last launch);
  idle CPU  utime + stime of the program over --idle-seconds, starting 2 s
            after ready (last launch), in ms, scaled to 30 s; these count
            in clock ticks (10 ms), so the table adds the scheduler's run
            time of all threads over the same window, in ns resolution;
  exit      time from SIGTERM to the end of the process and its status.

Prints a table and compares it with the targets (100 notes: shown within
400 ms, under 70 MiB resident, under 50 ms CPU per idle 30 s; 1000 notes:
idle CPU at most twice that of 100 notes). Always exits 0: it reports, it
does not judge. Times depend on the machine and its load; repeat a run
before trusting a difference. Standard library only.
"""

import argparse
import math
import os
import selectors
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from notestore_seed import write_store  # noqa: E402

SCREEN_W, SCREEN_H = 1920, 1080
NOTE_W, NOTE_H = 200, 100
SETTLE_SECONDS = 2.0
TARGET_STARTUP_MS = 400.0
TARGET_RSS_MIB = 70.0
TARGET_IDLE_MS = 50.0


TEXTS = [
    "Buy milk and bread",
    "Call the plumber\nbefore 11:00",
    "Meeting at 14:30\nroom 3",
    "Pay the gas bill",
    "Pick up the parcel",
    "Book the dentist\n0161 496 0732",
    "Water the plants",
    "Send the report\nto Sarah",
    "Gym at 18:00",
    "Renew the library books",
]

CONFIG_INI = """[config]
Language=English
AutoHideNote=0
[General]
ShowNotesOnDesk=1
ShowHideNoteHint=0
"""


class Interrupted(Exception):
    pass


def on_signal(signum, _frame):
    raise Interrupted(f"signal {signum}")


def now_ms():
    return time.clock_gettime(time.CLOCK_MONOTONIC) * 1000.0


def grid_positions(count):
    """Top-left corners of `count` notes spread evenly over the screen."""
    cols = max(1, math.ceil(math.sqrt(count * SCREEN_W / SCREEN_H)))
    rows = max(1, math.ceil(count / cols))
    step_x = (SCREEN_W - NOTE_W) / (cols - 1) if cols > 1 else 0
    step_y = (SCREEN_H - NOTE_H) / (rows - 1) if rows > 1 else 0
    for i in range(count):
        r, c = divmod(i, cols)
        yield int(c * step_x), int(r * step_y)


def seed_store(data_home, count):
    folder = os.path.join(data_home, "Pimo", "Note")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "config.ini"), "w", encoding="utf-8") as f:
        f.write(CONFIG_INI)
    write_store(os.path.join(folder, "orvalet.mdb"), [
        dict(mynote=f"Note {i + 1}\n{TEXTS[i % len(TEXTS)]}", form_x=x, form_y=y,
             form_w=NOTE_W, form_h=NOTE_H, bgcolorindex=i % 7)
        for i, (x, y) in enumerate(grid_positions(count))])


def stop_process(proc, grace=10.0):
    """SIGTERM, then SIGKILL after `grace` seconds. Returns (ms to end, status)."""
    if proc.poll() is not None:
        return 0.0, proc.returncode
    start = now_ms()
    try:
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=grace)
        return now_ms() - start, proc.returncode
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return None, "killed"


def start_xvfb(tmp):
    read_fd, write_fd = os.pipe()
    log = open(os.path.join(tmp, "xvfb.log"), "wb")
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
         f"{SCREEN_W}x{SCREEN_H}x24", "-nolisten", "tcp"],
        pass_fds=(write_fd,), stdout=log, stderr=log, stdin=subprocess.DEVNULL)
    os.close(write_fd)
    log.close()
    sel = selectors.DefaultSelector()
    sel.register(read_fd, selectors.EVENT_READ)
    data = b""
    deadline = time.monotonic() + 15
    try:
        while b"\n" not in data and time.monotonic() < deadline:
            if sel.select(timeout=0.5):
                chunk = os.read(read_fd, 64)
                if not chunk:
                    break
                data += chunk
    finally:
        sel.close()
        os.close(read_fd)
    if b"\n" not in data:
        stop_process(proc, 2)
        raise RuntimeError("Xvfb did not report a display number")
    return proc, ":" + data.decode().strip()


def read_cpu_ms(pid):
    with open(f"/proc/{pid}/stat", "rb") as f:
        fields = f.read().rsplit(b")", 1)[1].split()
    # After the command name: state is field 3, utime 14 and stime 15.
    ticks = int(fields[11]) + int(fields[12])
    return ticks * 1000.0 / os.sysconf("SC_CLK_TCK")


def read_run_ms(pid):
    """Time on a CPU of all the process's threads, in ms, at nanosecond resolution."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended during the window
    return total / 1e6


def read_status_kib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return None


def wait_for_ready(proc, timeout):
    """Returns (ready ms, windows shown) from the program's probe line."""
    fd = proc.stdout.fileno()
    sel = selectors.DefaultSelector()
    sel.register(fd, selectors.EVENT_READ)
    buf = b""
    deadline = time.monotonic() + timeout
    try:
        while time.monotonic() < deadline:
            if not sel.select(timeout=0.2):
                if proc.poll() is not None:
                    raise RuntimeError(f"the program ended early with status {proc.returncode}")
                continue
            chunk = os.read(fd, 4096)
            if not chunk:
                proc.wait(timeout=5)
                raise RuntimeError(f"the program ended early with status {proc.returncode}")
            buf += chunk
            for line in buf.split(b"\n")[:-1]:
                parts = line.decode(errors="replace").split()
                if len(parts) == 3 and parts[0] == "PIMO-READY":
                    return float(parts[1]), int(parts[2])
            buf = buf[buf.rfind(b"\n") + 1:]
    finally:
        sel.close()
    raise RuntimeError(f"no PIMO-READY within {timeout} s")


def launch(program, display, count, measure_idle, idle_seconds, timeout, procs):
    result = {}
    tmp = tempfile.mkdtemp(prefix="pimo-bench.")
    try:
        data, config, runtime = (os.path.join(tmp, d) for d in ("data", "config", "run"))
        for d in (data, config, runtime):
            os.makedirs(d, mode=0o700)
        seed_store(data, count)
        env = dict(os.environ)
        env.pop("WAYLAND_DISPLAY", None)
        env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", PIMO_STARTUP_PROBE="1",
                   XDG_DATA_HOME=data, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime)
        err = open(os.path.join(tmp, "stderr.txt"), "wb")
        t0 = now_ms()
        proc = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=err,
                                stdin=subprocess.DEVNULL)
        procs.append(proc)
        err.close()
        try:
            ready_ms, shown = wait_for_ready(proc, timeout)
            result["startup_ms"] = ready_ms - t0
            result["shown"] = shown
            if measure_idle:
                time.sleep(max(0.0, ready_ms + SETTLE_SECONDS * 1000 - now_ms()) / 1000)
                result["rss_kib"] = read_status_kib(proc.pid, "VmRSS")
                result["hwm_kib"] = read_status_kib(proc.pid, "VmHWM")
                cpu0, run0, w0 = read_cpu_ms(proc.pid), read_run_ms(proc.pid), now_ms()
                time.sleep(idle_seconds)
                cpu1, run1, w1 = read_cpu_ms(proc.pid), read_run_ms(proc.pid), now_ms()
                result["idle_ms"] = cpu1 - cpu0
                result["idle_run_ms"] = run1 - run0
                result["idle_window_s"] = (w1 - w0) / 1000
        finally:
            result["exit_ms"], result["exit_status"] = stop_process(proc)
            proc.stdout.close()
            procs.remove(proc)
        with open(os.path.join(tmp, "stderr.txt"), "rb") as f:
            lines = f.read().decode(errors="replace").splitlines()
        result["stderr"] = lines
        return result
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def fmt(value, pattern, missing="-"):
    return missing if value is None else format(value, pattern)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--program", default=os.path.join(root, "build", "bin", "orvalet"))
    ap.add_argument("--counts", default="1,100,1000")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--idle-seconds", type=float, default=30.0)
    ap.add_argument("--timeout", type=float, default=120.0)
    args = ap.parse_args()
    counts = [int(c) for c in args.counts.split(",") if c.strip()]
    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        print(f"bench_startup: program '{program}' is missing or not executable; build it first",
              file=sys.stderr)
        return 0
    if not shutil.which("Xvfb"):
        print("bench_startup: Xvfb is not installed", file=sys.stderr)
        return 0

    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, on_signal)
    procs = []
    xvfb = None
    tmp = tempfile.mkdtemp(prefix="pimo-bench-x.")
    results = {}
    try:
        xvfb, display = start_xvfb(tmp)
        print(f"program {program}")
        print(f"display {display} ({SCREEN_W}x{SCREEN_H}, no compositor), "
              f"{args.runs} launches per count, idle window {args.idle_seconds:g} s")
        for count in counts:
            runs = []
            for i in range(args.runs):
                last = i == args.runs - 1
                try:
                    r = launch(program, display, count, last, args.idle_seconds,
                               args.timeout, procs)
                except RuntimeError as e:
                    r = {"error": str(e)}
                runs.append(r)
                desc = (f"{r['startup_ms']:.0f} ms, {r['shown']} shown"
                        if "startup_ms" in r else r["error"])
                print(f"  {count:5d} notes, launch {i + 1}: {desc}", flush=True)
            results[count] = runs
    except Interrupted as e:
        print(f"bench_startup: stopped by {e}", file=sys.stderr)
    except Exception as e:  # a benchmark reports its failure and still ends cleanly
        print(f"bench_startup: {type(e).__name__}: {e}", file=sys.stderr)
    finally:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        for p in list(procs):
            stop_process(p, 5)
        if xvfb:
            stop_process(xvfb, 5)
        shutil.rmtree(tmp, ignore_errors=True)

    report(results, args.idle_seconds)
    return 0


def report(results, idle_seconds):
    if not results:
        return
    scale = 30.0 / idle_seconds if idle_seconds > 0 else None
    summary = {}
    print()
    print("notes | start-up ms (median; all runs)   |          shown | RSS MiB | peak MiB "
          "| idle CPU ms/30s | (run time) | exit ms | status")
    print("------+----------------------------------+----------------+---------+----------"
          "+-----------------+------------+---------+-------")
    for count, runs in results.items():
        times = [r["startup_ms"] for r in runs if "startup_ms" in r]
        last = runs[-1]
        median = statistics.median(times) if times else None
        rss = last.get("rss_kib")
        rss_mib = rss / 1024 if rss is not None else None
        hwm = last.get("hwm_kib")
        idle = last.get("idle_ms")
        idle30 = idle * 30.0 / last["idle_window_s"] if idle is not None else None
        run = last.get("idle_run_ms")
        run30 = run * 30.0 / last["idle_window_s"] if run is not None else None
        summary[count] = (median, rss_mib, idle30)
        all_runs = ", ".join(f"{t:.0f}" for t in times) or "-"
        shown = "/".join(str(r.get("shown", "?")) for r in runs)
        status = last.get("exit_status", last.get("error", "?"))
        print(f"{count:5d} | {fmt(median, '7.0f'):>7} ({all_runs})".ljust(41)
              + f"| {shown:>14} | {fmt(rss_mib, '7.1f'):>7} | "
              f"{fmt(hwm / 1024 if hwm else None, '8.1f'):>8} | "
              f"{fmt(idle30, '15.0f'):>15} | {fmt(run30, '10.1f'):>10} | {fmt(last.get('exit_ms'), '7.0f'):>7} | {status}")
        wrong = [r for r in runs if "shown" in r and r["shown"] != count]
        if wrong:
            print(f"      ! {len(wrong)} launch(es) reported a window count other than {count}")
        for r in runs:
            if "error" in r:
                print(f"      ! {r['error']}")
        stderr = sorted({line for r in runs for line in r.get("stderr", [])})
        for line in stderr[:5]:
            print(f"      stderr: {line}")
        if len(stderr) > 5:
            print(f"      stderr: ... {len(stderr) - 5} more distinct lines")
    if scale and scale != 1:
        print(f"(idle CPU measured over {idle_seconds:g} s and scaled to 30 s)")

    print()
    print("targets:")

    def check(label, value, limit, unit):
        if value is None:
            print(f"  {label}: not measured")
            return
        verdict = "met" if value < limit else "MISSED"
        print(f"  {label}: {value:.1f} {unit} (target < {limit:g} {unit}) {verdict}")

    if 100 in summary:
        median, rss_mib, idle30 = summary[100]
        check("100 notes shown after", median, TARGET_STARTUP_MS, "ms")
        check("100 notes resident", rss_mib, TARGET_RSS_MIB, "MiB")
        check("100 notes idle CPU per 30 s", idle30, TARGET_IDLE_MS, "ms")
    else:
        print("  100 notes: not measured")
    if 100 in summary and 1000 in summary:
        idle100, idle1000 = summary[100][2], summary[1000][2]
        if idle100 is None or idle1000 is None:
            print("  1000 vs 100 notes idle CPU: not measured")
        else:
            # The kernel counts CPU time in 10 ms ticks: below one tick the
            # 100-note figure cannot serve as the base of a ratio.
            base = max(idle100, 10.0)
            limit = 2 * base
            verdict = "met" if idle1000 <= limit else "MISSED"
            print(f"  1000 notes idle CPU per 30 s: {idle1000:.0f} ms against 100 notes "
                  f"{idle100:.0f} ms (target <= 2 x max(100 notes, one 10 ms tick) = "
                  f"{limit:.0f} ms) {verdict}")
    print("note: times depend on the machine and its load; compare runs on one machine.")


if __name__ == "__main__":
    sys.exit(main())
