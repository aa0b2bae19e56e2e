"""plovrin.dask on a real distributed cluster (process workers on 127.0.0.1):
bit equality with one call on the whole matrix for arrays and DataFrames in
both modes, the nearest-rows rule across chunks, query rows against a table
on the cluster, kinds fixed for the whole frame, the partitions read at the
call, refusals at call time as plovrin's, the measure as one piece of the
graph, and a worker killed mid-run."""

import logging
import os
import signal
import time

import dask
import dask.array as da
import dask.dataframe as dd
import numpy as np
import pandas as pd
import pytest
from distributed import Client, LocalCluster

import plovrin
import plovrin.dask
from helpers import bits

# The mixed cases hold binary variables with other values, and rows whose
# results are the undefined marker, on purpose.
pytestmark = [pytest.mark.filterwarnings("ignore::plovrin.BinaryValueWarning"),
              pytest.mark.filterwarnings("ignore::plovrin.UndefinedResultWarning")]

NAN_A = np.array([0x7FF0000000000123], dtype=np.uint64).view(np.float64)[0]  # signalling, with a payload
NAN_B = np.array([0xFFF8000000000456], dtype=np.uint64).view(np.float64)[0]


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


@pytest.fixture
def client():
    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                           dashboard_address=None, silence_logs=logging.ERROR)
    client = Client(cluster)
    pids = list(client.run(os.getpid).values())
    try:
        assert all(address.startswith("tcp://127.0.0.1:") for address in client.scheduler_info()["workers"])
        yield client
    finally:
        client.close()
        cluster.close()
    deadline = time.monotonic() + 10
    while any(alive(pid) for pid in pids) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert not any(alive(pid) for pid in pids), "worker processes outlived their cluster"


def whole(X, reference, metric=None, **options):
    """One call on the whole matrix, the reference row placed in front."""
    X = np.asarray(X)
    return plovrin.dissimilarity(np.vstack([X[reference : reference + 1], np.delete(X, reference, 0)]), metric,
                                 **options)


def awkward(seed, nobs, nvar):
    """Values with repeats, binary values, NaNs with payloads and signs,
    infinities and signed zeros."""
    rng = np.random.default_rng(seed)
    X = np.round(rng.normal(size=(nobs, nvar)) * 3, 1)
    pick = rng.random(size=X.shape)
    X[pick < 0.35] = rng.integers(0, 2, size=X.shape)[pick < 0.35]
    specials = np.array([NAN_A, NAN_B, np.inf, -np.inf, -0.0])
    X[pick > 0.97] = rng.choice(specials, size=int((pick > 0.97).sum()))
    X[rng.integers(0, nobs, size=nobs // 5)] = X[rng.integers(0, nobs, size=nobs // 5)]
    return X


# The nominal and quantitative variables weigh 0.5 together: a row whose
# binary variables all drop out gets the undefined marker.
MIXED = {"types": ["asym", "sym", "nominal", "quant", "asym", 7], "weights": [1, 0.5, 0.25, 0.125, 1, 0.125]}
CASES = {
    "euclidean": (("euclidean",), {}),  # named: a DataFrame is in mixed mode by default
    "manhattan": (("manhattan",), {}),
    "mixed": ((), MIXED),
}
CHUNKINGS = [
    ((97, 3), 0),  # uneven chunks, split across the columns too
    ((97, -1), 500),  # the reference inside a chunk
    ((100, -1), 400),  # the reference first in a chunk
    ((1, -1), 9),  # one row per chunk
    ((250, -1), 999),  # the last row
]


class TestArrays:
    @pytest.mark.parametrize("case", CASES)
    def test_bits_equal_one_call_on_the_whole_matrix(self, client, case):
        args, options = CASES[case]
        X = awkward(7, 1000, 6)
        if case == "mixed":
            X[::3, [0, 4]] = 0  # rows with asymmetric variables that both read 0
            X[1::9, [0, 1, 4]] = 2.5  # rows whose binary variables drop out
        for chunks, reference in CHUNKINGS:
            got = plovrin.dask.dissimilarity(da.from_array(X, chunks=chunks), *args, reference=reference, **options)
            assert isinstance(got, da.Array) and got.dtype == np.float64
            expected = whole(X, reference, *args, **options)
            assert np.array_equal(bits(got.compute()), bits(expected)), (chunks, reference)
        values = expected
        if case == "mixed":
            assert (values == -1).sum() > 20
        assert np.isnan(values).sum() > 5

    def test_default_reference_is_the_first_row(self, client):
        X = awkward(3, 300, 4)
        got = plovrin.dask.dissimilarity(da.from_array(X, chunks=(40, -1)), "manhattan").compute()
        assert np.array_equal(bits(got), bits(plovrin.dissimilarity(X, "manhattan")))

    def test_integer_data_and_a_library_given_to_the_call(self, client):
        X = np.arange(60, dtype=np.int32).reshape(20, 3) % 7
        library = plovrin.load_library(os.environ["PLOVRIN_LIBRARY"])
        got = plovrin.dask.dissimilarity(da.from_array(X, chunks=(6, 3)), library=library).compute()
        assert np.array_equal(bits(got), bits(plovrin.dissimilarity(X)))

    def test_the_measure_enters_the_graph_once(self, client):
        X = awkward(5, 400, 300)
        got = plovrin.dask.dissimilarity(da.from_array(X, chunks=(50, -1)), reference=123)
        graph = dict(got.__dask_graph__())
        held = [key for key, value in graph.items() if isinstance(value, plovrin.Table)]
        assert len(held) == 1 and np.array_equal(bits(graph[held[0]].matrix), bits(X[123:124]))
        dependents = [key for key, task in graph.items() if isinstance(task, tuple) and held[0] in task]
        assert len(dependents) == 8  # one call per chunk of rows, and no other task
        assert len(graph) == 1 + 8 + 8  # the measure, the blocks, the calls


def frame(X, **kwargs):
    return pd.DataFrame(X, columns=["a%d" % j for j in range(X.shape[1])],
                        index=pd.Index(["row%04d" % i for i in range(len(X))], name="id"), **kwargs)


class TestDataFrames:
    @pytest.mark.parametrize("case", CASES)
    def test_a_series_bit_equal_to_one_call(self, client, case):
        args, options = CASES[case]
        X = awkward(11, 700, 6)
        df = frame(X)
        ddf = dd.from_pandas(df, npartitions=6, sort=False)
        for reference, position in ((None, 0), ("row0350", 350), ("row0699", 699)):
            got = plovrin.dask.dissimilarity(ddf, *args, reference=reference, **options)
            assert isinstance(got, dd.Series) and got.name == "dissimilarity"
            got = got.compute()
            assert got.name == "dissimilarity"
            assert list(got.index) == [name for name in df.index if name != df.index[position]]
            assert np.array_equal(bits(got.to_numpy()), bits(whole(X, position, *args, **options)))

    def test_csv_files_read_with_dask(self, client, tmp_path):
        X = awkward(13, 900, 5)
        X[np.isnan(X)] = np.nan  # CSV keeps no NaN payloads
        df = frame(X)
        for piece in range(3):
            df.iloc[piece * 300 : (piece + 1) * 300].to_csv(tmp_path / ("rows-%d.csv" % piece), float_format="%.17g")
        # pandas' default parser may miss the nearest double by one unit.
        ddf = dd.read_csv(str(tmp_path / "rows-*.csv"), blocksize=4000, float_precision="round_trip")
        ddf = ddf.set_index("id", sorted=True)
        assert ddf.npartitions > 3
        got = plovrin.dask.dissimilarity(ddf, "manhattan", reference="row0450").compute()
        assert np.array_equal(bits(got.to_numpy()), bits(whole(X, 450, "manhattan")))


def by_the_rule(values, rows, k):
    """The k smallest, ascending, ties in row order; -1 and NaN left out and
    counted apart."""
    ranked = sorted((v, row) for v, row in zip(values, rows) if not np.isnan(v) and v != -1)
    return ([row for v, row in ranked[:k]], [v for v, row in ranked[:k]], int((values == -1).sum()),
            int(np.isnan(values).sum()))


class TestNearest:
    @pytest.mark.parametrize("case", CASES)
    @pytest.mark.parametrize("k", [1, 10, 2000])
    def test_the_rule_across_chunks(self, client, case, k):
        args, options = CASES[case]
        # Small integers: many ties, spread over every chunk.
        X = np.random.default_rng(17).integers(0, 3, size=(1500, 6)).astype(float)
        X[::7, 3] = np.nan
        if case == "mixed":
            X[::5, [0, 4]] = 0
            X[::5, [1, 2, 3, 5]] = 2
        reference = 600
        values = whole(X, reference, *args, **options)
        rows = [i for i in range(len(X)) if i != reference]
        expected_rows, expected_values, undefined, nan = by_the_rule(values, rows, k)
        assert nan > 50 and (undefined > 100) == (case == "mixed")
        got = plovrin.dask.nearest(da.from_array(X, chunks=(111, -1)), k, *args, reference=reference, **options)
        assert list(got.rows) == expected_rows
        assert np.array_equal(bits(got.dissimilarity), bits(expected_values))
        assert (got.undefined, got.nan, got.left_out) == (undefined, nan, undefined + nan)
        one = plovrin.nearest(X, k, *args, reference=reference, **options)
        assert isinstance(got, plovrin.Nearest)
        assert list(got.rows) == list(one.rows) and np.array_equal(bits(got.dissimilarity), bits(one.dissimilarity))

    def test_a_table_with_text_levels_as_on_one_machine(self, client):
        # Each block numbers the text levels in its own order of appearance;
        # equal levels stay equal, so the bits are those of the whole table.
        rng = np.random.default_rng(19)
        n = 600
        df = pd.DataFrame({
            "blood": rng.choice(["A", "B", "AB", "O", None], size=n),
            "smoker": rng.random(n) < 0.3,
            "age": rng.integers(20, 80, size=n).astype(float),
            "sex": rng.choice(["f", "m"], size=n),
        }, index=pd.Index(["p%04d" % i for i in range(n)], name="id"))
        df.loc[df.index[::11], "age"] = np.nan
        ddf = dd.from_pandas(df, npartitions=7, sort=False)
        for reference in (None, "p0017", "p0599"):
            got = plovrin.dask.nearest(ddf, 25, reference=reference)
            one = plovrin.nearest(df, 25, reference=reference)
            assert list(got.rows) == list(one.rows)
            assert np.array_equal(bits(got.dissimilarity), bits(one.dissimilarity))
            assert (got.undefined, got.nan) == (one.undefined, one.nan) and one.nan > 20
            values = plovrin.dask.dissimilarity(ddf, reference=reference).compute()
            whole_table = plovrin.dissimilarity(df, reference=reference)
            assert list(values.index) == list(whole_table.index)
            assert np.array_equal(bits(values.to_numpy()), bits(whole_table.to_numpy()))


def gappy_frame(n=800):
    """Text levels, True/False with gaps as read_csv keeps them (an object
    column), numbers with NaN; the object columns hold nothing but missing
    cells in the rows 200 to 399."""
    rng = np.random.default_rng(23)
    smoker = rng.choice(np.array([True, False, None], dtype=object), size=n)
    blood = rng.choice(np.array(["A", "B", "AB", "O", None], dtype=object), size=n)
    smoker[200:400] = None
    blood[200:400] = None
    df = pd.DataFrame({"smoker": smoker, "blood": blood, "age": np.round(rng.random(n), 2),
                       "ward": pd.Categorical(rng.choice(["x", "y", "z"], size=n))},
                      index=pd.Index(["p%04d" % i for i in range(n)], name="id"))
    df.loc[df.index[::13], "age"] = np.nan
    return df


class TestTheMeasureOfTheWholeFrame:
    def test_kinds_from_every_partition_not_from_each(self, client):
        df = gappy_frame()
        assert plovrin.Table(df).types.tolist() == [2, 3, 4, 3]  # True/False with gaps: binary
        ddf = dd.from_pandas(df, npartitions=4, sort=False)  # one partition of missing cells only
        for reference in (None, "p0250", "p0799"):
            got = plovrin.dask.dissimilarity(ddf, reference=reference).compute()
            expected = plovrin.dissimilarity(df, reference=reference)
            assert list(got.index) == list(expected.index) and np.array_equal(bits(got), bits(expected))
        best, one = plovrin.dask.nearest(ddf, 30, reference="p0250"), plovrin.nearest(df, 30, reference="p0250")
        assert list(best.rows) == list(one.rows) and (best.undefined, best.nan) == (one.undefined, one.nan)

    def test_types_by_name_leave_the_others_to_the_whole_frame(self, client):
        df = gappy_frame()
        ddf = dd.from_pandas(df, npartitions=4, sort=False)
        options = {"types": {"age": "nominal"}, "weights": {"blood": 0.5}}
        got = plovrin.dask.dissimilarity(ddf, reference="p0001", **options).compute()
        assert np.array_equal(bits(got), bits(plovrin.dissimilarity(df, reference="p0001", **options)))


def recorded_partition(frame, number, folder):
    """Partition `number` of `frame`, leaving a mark in `folder` each time it is read."""
    with open(os.path.join(folder, "read-%d" % number), "a") as marks:
        marks.write("read\n")
    return frame.iloc[number * 100 : (number + 1) * 100]


def reads(folder):
    return {name: len(open(os.path.join(folder, name)).readlines()) for name in sorted(os.listdir(folder))}


class TestWhatTheCallReads:
    @pytest.mark.parametrize("reference, read", [(None, "read-0"), ("row0450", "read-4"), ("row0799", "read-7")])
    def test_a_label_with_known_divisions_reads_its_partition_only(self, client, tmp_path, reference, read):
        df = frame(awkward(29, 800, 4))
        parts = [dask.delayed(recorded_partition)(df, n, str(tmp_path)) for n in range(8)]
        divisions = [df.index[n * 100] for n in range(8)] + [df.index[-1]]
        ddf = dd.from_delayed(parts, meta=df.iloc[:0], divisions=divisions)
        got = plovrin.dask.dissimilarity(ddf, "manhattan", reference=reference)
        assert reads(tmp_path) == {read: 1}  # the results stay to be computed
        position = 0 if reference is None else int(reference[3:])
        assert np.array_equal(bits(got.compute()), bits(whole(df.to_numpy(), position, "manhattan")))
        assert set(reads(tmp_path)) == {"read-%d" % n for n in range(8)}


class TestQueries:
    @pytest.mark.parametrize("case", CASES)
    @pytest.mark.parametrize("chunks", [(97, -1), (1000, 2), (1, -1)])
    def test_a_matrix_chunked_like_the_table(self, client, case, chunks):
        args, options = CASES[case]
        X, queries = awkward(31, 1000, 6), awkward(37, 12, 6)
        got = plovrin.dask.dissimilarity_to(da.from_array(X, chunks=chunks), queries, *args, **options)
        assert got.shape == (12, 1000) and got.chunks[1] == da.from_array(X, chunks=chunks).chunks[0]
        expected = plovrin.dissimilarity_to(X, queries, *args, **options)
        assert np.array_equal(bits(got.compute()), bits(expected))
        # Each value: one call on the query row followed by the table's rows.
        assert np.array_equal(bits(expected[5]), bits(plovrin.dissimilarity(np.vstack([queries[5:6], X]), *args,
                                                                            **options)))

    @pytest.mark.parametrize("case", CASES)
    @pytest.mark.parametrize("k", [1, 10, 2000])
    def test_the_nearest_to_each_query_across_chunks(self, client, case, k):
        args, options = CASES[case]
        X = np.random.default_rng(41).integers(0, 3, size=(1500, 6)).astype(float)
        X[::7, 3] = np.nan
        queries = np.random.default_rng(43).integers(0, 3, size=(25, 6)).astype(float)
        got = plovrin.dask.nearest_to(da.from_array(X, chunks=(111, -1)), queries, k, *args, **options)
        one = plovrin.nearest_to(X, queries, k, *args, **options)
        assert isinstance(got, plovrin.NearestTo) and got.rows.shape == one.rows.shape
        assert np.array_equal(got.positions, one.positions) and np.array_equal(bits(got.dissimilarity),
                                                                                bits(one.dissimilarity))
        for counts in ("count", "undefined", "nan"):
            assert np.array_equal(getattr(got, counts), getattr(one, counts)), counts

    def test_a_frame_with_levels_only_in_the_queries(self, client):
        df = gappy_frame()
        queries = df.iloc[[3, 250, 600]][["age", "ward", "blood", "smoker"]].copy()  # another column order
        queries["blood"] = ["AB", "C", None]
        ddf = dd.from_pandas(df, npartitions=5, sort=False)
        got = plovrin.dask.dissimilarity_to(ddf, queries).compute()
        expected = plovrin.dissimilarity_to(df, queries)
        assert np.array_equal(bits(got), bits(expected.to_numpy()))
        best, one = plovrin.dask.nearest_to(ddf, queries, 7), plovrin.nearest_to(df, queries, 7)
        assert best.rows.tolist() == one.rows.tolist() and np.array_equal(best.positions, one.positions)
        assert list(best[1].rows) == list(one[1].rows)
        assert np.array_equal(bits(best.dissimilarity), bits(one.dissimilarity))


def people():
    return pd.DataFrame({"age": [0.3, 0.5, 0.4, 0.9, 0.1], "blood": ["A", "B", "A", "O", "B"]},
                        index=["ann", "bob", "ann", "dan", "eve"])


# The same data in memory and on Dask.
DATA = {
    "array": (lambda: np.arange(15.0).reshape(5, 3), lambda X: da.from_array(X, chunks=(2, 3))),
    "frame": (people, lambda df: dd.from_pandas(df, npartitions=2, sort=False)),
    "frame, known divisions": (people, lambda df: dd.from_pandas(df.sort_index(), npartitions=2)),
}
# (function, data, positional arguments after the data, keyword arguments)
SAME_REFUSALS = {
    "a position out of range": ("dissimilarity", "array", (), {"reference": 5}),
    "a position that is not an integer": ("dissimilarity", "array", (), {"reference": 1.0}),
    "a bool position": ("nearest", "array", (2,), {"reference": True}),
    "a label not in the index": ("dissimilarity", "frame", (), {"reference": "zoe"}),
    "a label outside known divisions": ("dissimilarity", "frame, known divisions", (), {"reference": "zoe"}),
    "a label between known rows": ("nearest", "frame, known divisions", (1,), {"reference": "cat"}),
    "a label of several rows": ("dissimilarity", "frame", (), {"reference": "ann"}),
    "a label of several rows, known divisions": ("dissimilarity", "frame, known divisions", (), {"reference": "ann"}),
    "a label of the wrong form": ("dissimilarity", "frame", (), {"reference": ["ann"]}),
    "an unknown metric": ("dissimilarity", "array", ("chebyshev",), {}),
    "types of the wrong length": ("dissimilarity", "array", (), {"types": ["quant"]}),
    "k of 0": ("nearest", "array", (0,), {}),
    "threads of 0": ("dissimilarity", "array", (), {"threads": 0}),
    "queries without a column": ("dissimilarity_to", "frame", (people()[["age"]],), {}),
    "queries with a column too many": ("nearest_to", "frame", (people().assign(x=1.0), 2), {}),
    "queries of text in metric mode": ("dissimilarity_to", "array", ([["a", 1, 2]],), {}),
}


class TestRefusals:
    @pytest.mark.parametrize("case", SAME_REFUSALS)
    def test_at_the_call_as_plovrin_refuses(self, case):
        function, data, args, kwargs = SAME_REFUSALS[case]
        make, on_dask = DATA[data]
        with pytest.raises(Exception) as expected:
            getattr(plovrin, function)(make(), *args, **kwargs)
        # No cluster: a refusal must not wait for a computation.
        with dask.config.set(scheduler="sync"), pytest.raises(type(expected.value)) as got:
            getattr(plovrin.dask, function)(on_dask(make()), *args, **kwargs)
        assert type(got.value) is type(expected.value) and str(got.value) == str(expected.value)

    @pytest.mark.parametrize("call, error, message", [
        (lambda X: plovrin.dask.dissimilarity(np.zeros((3, 2))), TypeError, "must be a dask array or a dask DataFrame"),
        (lambda X: plovrin.dask.dissimilarity(X[:, 0]), ValueError, "must be 2-D"),
        (lambda X: plovrin.dask.dissimilarity(X[X[:, 0] > 1]), ValueError, "compute_chunk_sizes"),
        (lambda X: plovrin.dask.nearest(X, 2, reference=1, undefined="nan"), TypeError, "'undefined'"),
    ])
    def test_what_only_dask_refuses(self, call, error, message):
        with dask.config.set(scheduler="sync"), pytest.raises(error, match=message):
            call(da.from_array(np.zeros((10, 3)), chunks=(4, 3)))


def slow_block(rows, nvar, block_id=None):
    """Rows generated on the worker from the block number, slowly."""
    time.sleep(0.05)
    rng = np.random.default_rng(block_id[0])
    return np.round(rng.normal(size=(rows, nvar)), 2)


def test_a_worker_killed_mid_run_changes_no_bit(client):
    nblocks, rows, nvar = 120, 2000, 8
    X = da.map_blocks(slow_block, rows, nvar, chunks=((rows,) * nblocks, (nvar,)), dtype=np.float64)
    expected = whole(np.vstack([slow_block(rows, nvar, (b,)) for b in range(nblocks)]), 4321, "manhattan")
    future = client.compute(plovrin.dask.dissimilarity(X, "manhattan", reference=4321))
    pids = client.run(os.getpid)
    victim = sorted(pids)[0]
    # Wait until the victim holds finished pieces, then kill it without warning.
    deadline = time.monotonic() + 60
    while len(client.has_what().get(victim, ())) < 5 and time.monotonic() < deadline:
        time.sleep(0.02)
    assert not future.done()
    os.kill(pids[victim], signal.SIGKILL)
    got = future.result(timeout=120)
    assert np.array_equal(bits(got), bits(expected))
    assert pids[victim] not in client.run(os.getpid).values()
