#!/usr/bin/python3
"""The built-in demo scene rendered for N frames by the orvane program and by the same
frames through the Python module, side by side; the Python run must take at most 1.1
times the program's.

Both sides do the same work and are timed the same way, without process start:
the program's own figure ("wrote N frames in X s": from after its command line is read
to the last PNG written: reading the scene file, building the scene, then per frame
moving the camera, waiting for the pictures in view, drawing and writing the PNG), and
in Python from before load_scene() to the last save_png() of the same frames (render()
also returns the pixels as an array, a copy the program does not make). Interpreter
start and `import orvane` are left out as the program's start is. Each side runs
RUNS times, alternating, and the best run of each counts: the loading threads make
single runs noisy.

Usage: bench_python.py [BUILD_DIR] [--frames N] [--runs R]
(BUILD_DIR holds apps/orvane and python/module/; default build/bench)
"""
import argparse
import glob
import os
import re
import subprocess
import sys
import tempfile
import time

LIMIT = 1.1
STEP = (200, 0, 120)  # the program's default camera step per frame


def program_seconds(program, cache, out, frames):
    done = subprocess.run([program, "render", "--cache-dir", cache, "--frames", str(frames),
                           "--step", ",".join(map(str, STEP)), "-o", out],
                          check=True, capture_output=True, text=True)
    found = re.search(r"wrote \d+ frames in ([0-9.]+) s", done.stdout)
    if found is None:
        sys.exit("bench_python: no time in the program's output:\n" + done.stdout)
    return float(found.group(1))


def python_seconds(orvane, scene, out, frames):
    start = time.perf_counter()
    loaded = orvane.load_scene(scene)
    for frame in range(1, frames + 1):
        if frame > 1:
            loaded.move(STEP)
        loaded.render()
        if not loaded.loaded:
            sys.exit("bench_python: the pictures in view did not load")
        loaded.save_png(f"{out}-{frame:04d}.png")
    took = time.perf_counter() - start
    del loaded
    return took


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build/bench")
    parser.add_argument("--frames", type=int, default=20)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    program = os.path.join(args.build, "apps", "orvane")
    sys.path.insert(0, os.path.join(args.build, "python", "module"))
    try:
        import orvane
    except ImportError as e:
        print(f"bench_python: no Python module in {args.build} ({e}): skipped")
        return 0

    with tempfile.TemporaryDirectory(prefix="orvane-bench-") as work:
        cache = os.path.join(work, "cache")
        # A first run makes the demo pictures; its time is not counted.
        program_seconds(program, cache, os.path.join(work, "warm.png"), 1)
        scenes = glob.glob(os.path.join(cache, "*", "scene.json"))
        if len(scenes) != 1:
            sys.exit(f"bench_python: no demo scene in {cache}")
        cpp, py = [], []
        for _ in range(args.runs):
            cpp.append(program_seconds(program, cache, os.path.join(work, "cpp.png"),
                                       args.frames))
            py.append(python_seconds(orvane, scenes[0], os.path.join(work, "py"), args.frames))

    best_cpp, best_py = min(cpp), min(py)
    ratio = best_py / best_cpp
    print(f"demo scene, {args.frames} frames, best of {args.runs}")
    print(f"  orvane render (C++): {best_cpp:.3f} s  runs {' '.join(f'{t:.3f}' for t in cpp)}")
    print(f"  Python module:       {best_py:.3f} s  runs {' '.join(f'{t:.3f}' for t in py)}")
    print(f"  ratio Python/C++: {ratio:.3f} (limit {LIMIT}): {'met' if ratio <= LIMIT else 'NOT MET'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
