#!/usr/bin/env python3
"""Runs every case of the test programs that compare golden pictures, with
VELORIN_UPDATE_GOLDEN=1, for scripts/regen: `regen-goldens.py <tree> <jobs>`.

The same cases as `ctest -L golden` (a program that compares goldens labels
all its cases "golden"), but not one process per case: a process's start and
exit cost more than most cases (half a second for the plug-in's programs),
which made the step take minutes. Each program runs in a few shards (GoogleTest's
GTEST_TOTAL_SHARDS / GTEST_SHARD_INDEX), `jobs` at a time, so the slowest
program does not hold the step back. The programs, their folders and their
environment come from the tree's CTest (each program's "<exe>.whole" test),
as a whole run gets them.

A shard that fails runs its cases again one per process, as CTest would: a
case that crashes then costs only itself, every other case still writes its
golden, and each failing case is named with its own output.
"""
import concurrent.futures
import json
import os
import subprocess
import sys
import time

TIMEOUT = 600  # seconds per process, as CTest gives each case


def golden_programs(tree):
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=tree, check=True,
                             capture_output=True, text=True).stdout
    programs = []
    for test in json.loads(listing)["tests"]:
        if not test["name"].endswith(".whole"):
            continue
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        env = dict(e.split("=", 1) for e in props.get("ENVIRONMENT", []))
        if "golden" not in env.get("VELORIN_TEST_LABELS", "").split(","):
            continue
        programs.append({"name": test["name"][:-len(".whole")], "command": test["command"],
                         "cwd": props.get("WORKING_DIRECTORY", tree), "env": env})
    return programs


def run(program, extra_env, args=(), stderr=subprocess.STDOUT):
    env = dict(os.environ, **program["env"], VELORIN_UPDATE_GOLDEN="1", **extra_env)
    try:
        p = subprocess.run(program["command"] + list(args), cwd=program["cwd"], env=env,
                           stdout=subprocess.PIPE, stderr=stderr, text=True,
                           errors="replace", timeout=TIMEOUT)
        return p.returncode, p.stdout
    except subprocess.TimeoutExpired as e:
        out = e.stdout.decode(errors="replace") if isinstance(e.stdout, bytes) else (e.stdout or "")
        return -1, out + f"\n(timed out after {TIMEOUT} s)\n"


def cases_of(program, shard_env):
    code, out = run(program, shard_env, ["--gtest_list_tests"], stderr=subprocess.DEVNULL)
    if code != 0:
        raise RuntimeError(f"{program['name']} --gtest_list_tests failed ({code})")
    cases, suite = [], None
    for line in out.splitlines():
        if not line.strip():
            continue
        name = line.split("#")[0].strip()
        if not line.startswith(" "):
            # A suite's line ends with its dot; anything else is the
            # program's own output at exit.
            suite = name if name.endswith(".") else None
        elif suite:
            cases.append(suite + name)
    return cases


def run_shard(program, index, count):
    start = time.monotonic()
    shard_env = {"GTEST_TOTAL_SHARDS": str(count), "GTEST_SHARD_INDEX": str(index)}
    code, out = run(program, shard_env)
    failures = []
    if code != 0:
        # Again one case per process, so every case runs to its end alone.
        try:
            cases = cases_of(program, shard_env)
        except RuntimeError as e:
            cases = []
            failures.append((f"shard {index + 1}/{count}", f"{out}\n{e}"))
        for case in cases:
            c, o = run(program, {}, [f"--gtest_filter={case}"])
            if c != 0:
                failures.append((case, o))
        if not failures:
            failures.append((f"shard {index + 1}/{count} (passed case by case)", out))
    return program["name"], time.monotonic() - start, failures


def main():
    tree, jobs = sys.argv[1], max(1, int(sys.argv[2]))
    programs = golden_programs(tree)
    if not programs:
        print("regen: no test program compares goldens in " + tree, file=sys.stderr)
        return 1
    # Twice as many shards as jobs: the slowest program's shards finish
    # together with the rest, and a shard's start stays a small cost.
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        counts = list(pool.map(lambda program: len(cases_of(program, {})), programs))
    work = []
    for program, count in zip(programs, counts):
        shards = max(1, min(count, 2 * jobs))
        work += [(program, i, shards) for i in range(shards)]
    # Every program's first shard, then every program's second...: no
    # program's shards wait at the end of the queue.
    work.sort(key=lambda w: w[1])
    start = time.monotonic()
    seconds, failed = {}, []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for name, took, failures in pool.map(lambda w: run_shard(*w), work):
            seconds[name] = seconds.get(name, 0.0) + took
            failed += [(name, case, out) for case, out in failures]
    for name, out_case, out in failed:
        print(f"---- {name}: {out_case} failed\n{out}")
    print(f"regen: {len(programs)} programs with goldens, {len(work)} processes, "
          f"{time.monotonic() - start:.1f} s; process seconds per program:")
    for name in sorted(seconds, key=seconds.get, reverse=True):
        print(f"  {seconds[name]:7.1f}  {name}")
    if failed:
        print(f"regen: {len(failed)} failed: " + ", ".join(f"{n}: {c}" for n, c, _ in failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
