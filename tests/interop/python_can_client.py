"""python-can's socketcand interface as a plain frame client of `tessaly can serve`.

    python3 python_can_client.py HOST PORT

Two buses: the first asks node 10 for its device name (an SDO upload
request), both must see the node's answer, and the second must see the
first one's request. Prints one line per check and "N passed, M failed".
"""
import sys
import time

import can

HOST, PORT = sys.argv[1], int(sys.argv[2])
results = []


def check(what, ok, detail=""):
    results.append(ok)
    print(("ok   " if ok else "FAIL ") + what + (": " + detail if detail else ""), flush=True)


def wait_for(bus, arbitration_id, seconds=5.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        msg = bus.recv(timeout=0.2)
        if msg is not None and msg.arbitration_id == arbitration_id:
            return msg
    return None


def main():
    first = can.Bus(interface="socketcand", channel="can0", host=HOST, port=PORT)
    second = can.Bus(interface="socketcand", channel="can0", host=HOST, port=PORT)
    try:
        request = can.Message(arbitration_id=0x60A, is_extended_id=False,
                              data=[0x40, 0x08, 0x10, 0x00, 0, 0, 0, 0])
        first.send(request)
        answer = wait_for(first, 0x58A)
        check("node 10 answers the upload request",
              answer is not None and bytes(answer.data[:4]) == bytes([0x41, 0x08, 0x10, 0x00]),
              repr(answer))
        relayed = wait_for(second, 0x60A)
        check("the other client sees the request",
              relayed is not None and bytes(relayed.data) == bytes(request.data), repr(relayed))
        seen = wait_for(second, 0x58A)
        check("the other client sees the answer", seen is not None and seen.dlc == 8, repr(seen))
        # End the transfer the node opened, so it is left clean.
        first.send(can.Message(arbitration_id=0x60A, is_extended_id=False,
                               data=[0x80, 0x08, 0x10, 0x00, 0, 0, 0x04, 0x05]))
    finally:
        first.shutdown()
        second.shutdown()


if __name__ == "__main__":
    try:
        main()
    except Exception as e:  # noqa: BLE001 - every failure is a failed check
        check("no exception", False, repr(e))
    print(f"{sum(results)} passed, {len(results) - sum(results)} failed")
    sys.exit(0 if results and all(results) else 1)
