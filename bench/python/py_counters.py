"""The Python side of the package's benchmark, one fresh process a run:
prints the medians (ns) of counters() of every port, of the bare ctypes call
with its copy and free, of making the records' Python objects alone, and of
reading every field of every record once (their first unpack)."""

import ctypes
import statistics
import sys
import time

import tallix
from tallix import _records
from tallix._switch import _list_bytes


def median_of(fn, calls: int) -> int:  # type: ignore[no-untyped-def]
    for _ in range(20):
        fn()
    took = []
    for _ in range(calls):
        t0 = time.perf_counter_ns()
        fn()
        took.append(time.perf_counter_ns() - t0)
    return int(statistics.median(took))


def main() -> None:
    run_dir, calls = sys.argv[1], int(sys.argv[2])
    with tallix.Switch(run_dir) as sw:
        assert len(sw.counters()) == len(sw.ports())
        libs = sw._libs
        assert libs is not None
        ranges = _ports_ranges(sw)
        out = ctypes.c_void_p()

        def bare() -> bytes:
            rc = libs.tallix.tallix_get_intf_counters(sw._handle, ranges, ctypes.byref(out), 0)
            assert rc == 0
            raw = _list_bytes(out.value)
            libs.tallix.tallix_lib_free(out)
            return raw

        raw = bare()
        port_of = sw._port_of

        def objects() -> list:  # type: ignore[type-arg]
            return [_records.InterfaceRecord(raw, at, 0, *port_of[_records.key_id_at(raw, at)])
                    for at in _records.record_offsets(raw)]

        def read_all() -> None:
            for r in objects():
                r.to_dict()

        full = median_of(sw.counters, calls)
        call = median_of(bare, calls)
        made = median_of(objects, calls)
        every = median_of(read_all, max(calls // 4, 10))
    print(full, call, made, every)


def _ports_ranges(sw: tallix.Switch):  # type: ignore[no-untyped-def]
    from tallix._ports import range_list
    return range_list(sw._table, sw._table_index)


if __name__ == "__main__":
    main()
