#!/usr/bin/env python3
"""Runs one interoperability scenario against CANopen stacks nobody here wrote.

    run_interop.py install --node-dir DIR --source DIR
    run_interop.py SCENARIO --tessaly PATH --node-dir DIR --work DIR [--master-test PATH]
                            [--examples DIR] [--debian-python PATH]

Scenarios:
  device      our master (the master-test executable) against npm canopen's Device
  sdo-client  npm canopen's SdoClient against our emulated modules
  python-can  python-can's socketcand interface as a frame client; the frame
              logs read back by python-can's log reader and can-utils' log2asc

Everything runs on loopback, each wait is bounded, and every process started
here is stopped at the end. Exit 77 (skipped) when a tool is missing.
"""
import argparse
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import time

SKIP = 77
CANOPEN_VERSION = "6.2.1"


def fail(text):
    print("FAIL " + text, flush=True)
    sys.exit(1)


def need(tool):
    path = shutil.which(tool)
    if path is None:
        print(f"skipped: {tool} is not installed (scripts/deps installs it)", flush=True)
        sys.exit(SKIP)
    return path


def install(args):
    """npm canopen, pinned by the committed lock file, into the build tree."""
    need("node")
    npm = need("npm")
    installed = os.path.join(args.node_dir, "node_modules", "canopen", "package.json")
    native = os.path.join(args.node_dir, "node_modules", "node-crc", "build", "Release",
                          "crc.node")
    if os.path.exists(installed) and os.path.exists(native):
        with open(installed, encoding="utf-8") as f:
            if json.load(f).get("version") == CANOPEN_VERSION:
                print(f"canopen {CANOPEN_VERSION} already installed")
                return 0
    os.makedirs(args.node_dir, exist_ok=True)
    for name in ("package.json", "package-lock.json"):
        shutil.copy(os.path.join(args.source, name), args.node_dir)
    # The stack's one native dependency (a CRC) builds against the system's
    # Node.js headers; nothing is fetched but the packages.
    subprocess.run([npm, "ci", "--no-audit", "--no-fund", "--nodedir=/usr"], cwd=args.node_dir,
                   check=True, timeout=240)
    return 0


class Processes:
    """Every process started here, stopped (TERM, then KILL) on the way out."""

    def __init__(self):
        self.running = []

    def start(self, argv, **kwargs):
        p = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             **kwargs)
        self.running.append(p)
        return p

    def stop(self, p, seconds=10):
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
        try:
            out, err = p.communicate(timeout=seconds)
        except subprocess.TimeoutExpired:
            p.kill()
            out, err = p.communicate()
            print(f"FAIL {p.args[0]} did not stop within {seconds} s of SIGTERM", flush=True)
            p.returncode = -1
        self.running.remove(p)
        return out, err

    def stop_all(self):
        for p in list(self.running):
            self.stop(p)


def read_line(p, seconds, what):
    """The first line the process prints, within `seconds`."""
    ready, _, _ = select.select([p.stdout], [], [], seconds)
    if not ready:
        fail(f"{what}: nothing printed within {seconds} s")
    line = p.stdout.readline()
    if not line:
        fail(f"{what} ended: {p.stderr.read()}")
    return line.strip()


def start_server(procs, args, log):
    root = os.path.join(args.work, "root")
    emulator = os.path.join(root, "VSM", "Emulator")
    os.makedirs(emulator, exist_ok=True)
    for name in ("vsm.srom", "motor.srom", "oven.srom"):
        shutil.copy(os.path.join(args.examples, name), emulator)
    server = procs.start([args.tessaly, "--root", root, "--can-log", log, "can", "serve",
                          "--listen", "127.0.0.1:0"])
    line = read_line(server, 20, "tessaly can serve")
    print(line, flush=True)
    if "serving the emulated CAN bus on 127.0.0.1:" not in line:
        fail("unexpected first line: " + line)
    port = int(line.split("127.0.0.1:")[1].split()[0])
    return server, port


def first_srom_entry(path):
    """Name and text of the first entry of device 1 of an SROM fixture."""
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.strip()
            if line.startswith("STR "):
                name, text = line[4:].split("=", 1)
                return name.strip(), text.strip()
    fail("no STR entry in " + path)
    return None


def our_read(args, port, node, index, log):
    """Our master (tessaly can read) over the served bus: the value's text line."""
    r = subprocess.run([args.tessaly, "--can-log", log, "can", "--can",
                        f"socketcand:127.0.0.1:{port}", "read", str(node), index, "0"],
                       capture_output=True, text=True, timeout=30)
    if r.returncode != 0:
        fail(f"tessaly can read {node} {index}: {r.stderr}")
    lines = r.stdout.splitlines()
    return lines[1] if len(lines) > 1 else ""


def stop_server(procs, server):
    out, err = procs.stop(server)
    sys.stderr.write(err)
    if server.returncode != 0 or "stopped" not in out:
        fail(f"tessaly can serve did not stop cleanly (exit {server.returncode}): {out}")


def node_env(args):
    env = dict(os.environ)
    env["NODE_PATH"] = os.path.join(args.node_dir, "node_modules")
    return env


def scenario_device(procs, args):
    node = need("node")
    server, port = start_server(procs, args, os.path.join(args.work, "served.log"))
    device = procs.start([node, os.path.join(HERE, "device.js"), "127.0.0.1", str(port), "42"],
                         env=node_env(args))
    if read_line(device, 20, "device.js") != "ready":
        fail("device.js did not start")
    env = dict(os.environ, VSM_INTEROP_CAN=f"socketcand:127.0.0.1:{port}", VSM_INTEROP_NODE="42")
    r = subprocess.run([args.master_test], env=env, timeout=90)
    _, err = procs.stop(device)
    sys.stderr.write(err)
    stop_server(procs, server)
    return r.returncode


def scenario_sdo_client(procs, args):
    node = need("node")
    server, port = start_server(procs, args, os.path.join(args.work, "served.log"))
    # The name the node gives our own master must be the one the other stack reads.
    name = our_read(args, port, 10, "0x1008", os.path.join(args.work, "master.log"))
    entry, text = first_srom_entry(os.path.join(args.examples, "motor.srom"))
    r = subprocess.run([node, os.path.join(HERE, "sdo_client.js"), "127.0.0.1", str(port), name,
                        entry, text], env=node_env(args), timeout=60)
    stop_server(procs, server)
    return r.returncode


def read_log(python, log):
    """The frames of a candump log as python-can's reader gives them."""
    code = ("import can, json, sys\n"
            "print(json.dumps([[m.arbitration_id, m.data.hex(), m.is_extended_id, m.channel]"
            " for m in can.CanutilsLogReader(sys.argv[1])]))")
    r = subprocess.run([python, "-c", code, log], capture_output=True, text=True, timeout=30)
    if r.returncode != 0:
        fail("python-can cannot read " + log + ": " + r.stderr)
    return json.loads(r.stdout)


def scenario_python_can(procs, args):
    python = args.debian_python
    if subprocess.run([python, "-c", "import can"], capture_output=True).returncode != 0:
        print(f"skipped: {python} has no python-can (python3-can; scripts/deps)", flush=True)
        return SKIP
    served_log = os.path.join(args.work, "served.log")
    master_log = os.path.join(args.work, "master.log")
    for log in (served_log, master_log):
        if os.path.exists(log):
            os.remove(log)
    server, port = start_server(procs, args, served_log)
    r = subprocess.run([python, os.path.join(HERE, "python_can_client.py"), "127.0.0.1",
                        str(port)], timeout=60)
    name = our_read(args, port, 10, "0x1008", master_log)
    stop_server(procs, server)
    if r.returncode != 0:
        return r.returncode

    failures = 0
    served = read_log(python, served_log)
    master = read_log(python, master_log)
    checks = [
        ("the served log has the python client's request",
         [0x60A, "4008100000000000", False, "virtual"] in served),
        ("the served log has node 10's answer",
         any(f[0] == 0x58A and f[1].startswith("41081000") for f in served)),
        ("the master's log has its request and the segments of the answer",
         master[0] == [0x60A, "4008100000000000", False, "can0"] and
         sum(1 for f in master if f[0] == 0x58A) == 1 + (len(name) + 6) // 7),
    ]
    log2asc = shutil.which("log2asc")
    if log2asc:
        asc = subprocess.run([log2asc, "-I", master_log, "can0"], capture_output=True, text=True,
                             timeout=30)
        rows = [line.split() for line in asc.stdout.splitlines()]
        frames = [r for r in rows if len(r) >= 5 and r[1] == "1" and r[3] == "Rx"]
        checks.append(("can-utils' log2asc reads every frame of the master's log",
                       asc.returncode == 0 and len(frames) == len(master) and
                       frames[0][2] == "60A" and frames[0][6:] == "40 08 10 00 00 00 00 00".split()))
    else:
        print("note: can-utils' log2asc is not installed; its check is left out")
    for what, ok in checks:
        print(("ok   " if ok else "FAIL ") + what, flush=True)
        failures += 0 if ok else 1
    print(f"{len(checks) - failures} passed, {failures} failed")
    return 1 if failures else 0


HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("scenario", choices=["install", "device", "sdo-client", "python-can"])
    p.add_argument("--tessaly")
    p.add_argument("--node-dir", required=True)
    p.add_argument("--source", default=HERE)
    p.add_argument("--work")
    p.add_argument("--master-test")
    p.add_argument("--examples")
    p.add_argument("--debian-python", default="/usr/bin/python3")
    args = p.parse_args()
    if args.scenario == "install":
        return install(args)
    os.makedirs(args.work, exist_ok=True)
    procs = Processes()
    try:
        if args.scenario == "device":
            return scenario_device(procs, args)
        if args.scenario == "sdo-client":
            return scenario_sdo_client(procs, args)
        return scenario_python_can(procs, args)
    finally:
        procs.stop_all()


if __name__ == "__main__":
    sys.exit(main())
