"""The module-level functions: each converts its data for one call (a Table
of that call) and calls the Table's method; `against` and `reference_row`
measure a table that comes in pieces."""

import numpy as np

from ._input import frames
from ._input.arguments import reference_position
from ._input.exact import exact_doubles
from ._input.table import as_array
from ._table import Table


def dissimilarity(
    X, metric=None, *, types=None, weights=None, reference=None, threads=1, check_weights=True, na_values=None,
    undefined="marker", library=None,
):
    """The dissimilarity of every row of X but the reference row to the reference row.

    Parameters
    ----------
    X : array_like or pandas.DataFrame
        Two dimensions, rows the observations and columns the variables:
        numbers of any real dtype (converted to doubles exactly, or
        refused), text in nominal and binary columns, None, NaN, pandas' NA
        or a masked cell for a missing value. A Fortran-ordered float64
        array is read where it is, without a copy.
    metric : {"euclidean", "manhattan"}, optional
        Metric mode, the mode of numbers without `types`: the Euclidean
        distance unless "manhattan" is named. A DataFrame with a column
        that is not numbers (bools, categories, text) is in mixed mode
        unless a metric is named, with the kinds of its dtypes.
    types : sequence, dict or pandas.Series, optional
        Mixed mode: one type per column, as a sequence, or by column (name,
        or position for an array) as a dict, whose other columns are
        quantitative (for a DataFrame: keep the kinds of their dtypes), or
        as a Series, which names every column. A type is a name of
        `TYPE_CODES` ("asym", "sym", "nominal", "quant"), an integer type
        code, or a binary type with the text of its two values named, such
        as ("sym", {"f": 1, "m": 0}).
    weights : sequence, dict or pandas.Series, optional
        Mixed mode: one weight per column, as any iterable, or by column as
        a dict, whose other columns weigh 1, or as a Series, which names
        every column. Default: every weight 1. Weights are not scale-free:
        where the weights of the variables that take part in a comparison
        sum to 0.5 or less, its result is the undefined marker.
    reference : int or label, optional
        The reference row: its position, or its index label for a
        DataFrame. Default: the first row.
    threads : int, default 1
        The most threads to share the rows among (a call whose work is too
        small to gain from them takes fewer); the bits do not depend on them.
    check_weights : bool, default True
        Refuse negative, NaN and infinite weights, which can make a result
        equal the undefined marker -1 or NaN. False passes every weight to
        the library unchanged.
    na_values : sequence of str, optional
        Texts read as missing values, after trimming, such as `NA_VALUES`;
        None, NaN and pandas' NA always are, and so is a nominal text that
        reads as "nan" in any case.
    undefined : {"marker", "nan"}, default "marker"
        What a result that cannot be formed becomes: the library's
        undefined marker -1.0, or NaN.
    library : Library, str or os.PathLike, optional
        The library to call, or its file. Default: `default_library()`.

    Returns
    -------
    numpy.ndarray or pandas.Series
        float64, one value per other row in row order, the undefined marker
        -1.0 (or NaN) where no dissimilarity can be formed. For a
        DataFrame, a Series indexed by the other rows' labels.

    Raises
    ------
    TypeError, ValueError
        Unusable data or arguments, before any call; the message names the
        argument, the column or the cell.
    KeyError
        A column name or a reference label that the data does not have.
    IndexError
        A reference position out of range.
    OSError
        The library cannot be found or loaded.

    Warns
    -----
    BinaryValueWarning
        A binary column holds values that are neither 0 nor 1.
    UndefinedResultWarning
        Some results are the undefined marker, with their count.

    See Also
    --------
    Table : the data converted once, for many calls.
    nearest : the rows with the smallest of these values.
    pairwise : every pair of rows.
    against : the same values for a table that comes in pieces.

    Examples
    --------
    >>> import plovrin
    >>> X = [[0, 0], [3, 4], [1, 1]]
    >>> plovrin.dissimilarity(X).tolist()
    [5.0, 1.4142135623730951]
    >>> plovrin.dissimilarity(X, "manhattan", reference=2).tolist()
    [2.0, 5.0]
    >>> patients = [[0, 0, 7, 1.5], [0, 1, 7, 4.0]]
    >>> types = ["asym", "sym", "nominal", "quant"]
    >>> plovrin.dissimilarity(patients, types=types, weights=[1, 1, 2, 0.5]).tolist()
    [0.6428571428571429]
    """
    table = Table._for_call(X, metric, types, weights, check_weights, na_values)
    return table.dissimilarity(reference, threads=threads, undefined=undefined, library=library)


def nearest(X, k, metric=None, *, types=None, weights=None, reference=None, threads=1, check_weights=True,
            na_values=None, library=None):
    """The k rows of X nearest to the reference row.

    The k smallest dissimilarities to the reference row, ascending, ties in
    row order. Results that are the undefined marker -1 or NaN are never
    nearest; they are counted instead.

    Parameters
    ----------
    X, metric, types, weights, reference, threads, check_weights, na_values, library
        As in `dissimilarity`.
    k : int
        How many rows, at least 1. Fewer come back when fewer have a
        result.

    Returns
    -------
    Nearest
        `rows` (positions in X, or the index labels of a DataFrame's rows),
        their `dissimilarity`, and the counts `undefined` and `nan` of the
        results left out.

    Raises
    ------
    TypeError, ValueError, KeyError, IndexError, OSError
        As in `dissimilarity`, and for a `k` that is not an integer of at
        least 1.

    Warns
    -----
    BinaryValueWarning
        As in `dissimilarity`.
    UndefinedResultWarning
        Some results were left out for being the undefined marker.

    Examples
    --------
    >>> import plovrin
    >>> X = [[0, 0], [3, 4], [1, 1], [0, 1]]
    >>> best = plovrin.nearest(X, 2)
    >>> best.rows.tolist(), best.dissimilarity.tolist()
    ([3, 2], [1.0, 1.4142135623730951])
    """
    table = Table._for_call(X, metric, types, weights, check_weights, na_values)
    return table.nearest(k, reference, threads=threads, library=library)


def pairwise(
    X, metric=None, *, types=None, weights=None, square=False, threads=1, check_weights=True, na_values=None,
    undefined="marker", progress=None, library=None,
):
    """The dissimilarity of every pair of rows of X.

    Entry (i, j), i < j, is bit for bit what the library gives row j with
    row i as the reference; where both rows hold a NaN in the variable that
    decides which NaN a result carries, it is row i's.

    Parameters
    ----------
    X, metric, types, weights, check_weights, na_values, undefined, library
        As in `dissimilarity`. With undefined="nan", scipy's linkage
        refuses results that cannot be formed instead of merging at -1.
    square : bool, default False
        Return an n x n matrix, with 0 on the diagonal, instead of the
        condensed form.
    threads : int, default 1
        The most threads to share the groups of reference rows among, as in
        `dissimilarity`; the bits do not depend on them.
    progress : bool, optional
        A progress line on standard error: by default when that is a
        terminal and the run lasts more than a second; True always, False
        never.

    Returns
    -------
    numpy.ndarray or pandas.DataFrame
        float64, -1.0 (or NaN) where no dissimilarity can be formed. By
        default the condensed form, n * (n - 1) / 2 values in the layout of
        scipy's pdist (pairs (0, 1), (0, 2), ..., (1, 2), ...), which
        scipy.cluster.hierarchy.linkage and squareform take as they are.
        With `square=True` the n x n matrix: a DataFrame with the frame's
        index as rows and columns when X is a DataFrame.

    Raises
    ------
    TypeError, ValueError, KeyError, OSError
        As in `dissimilarity`.

    Warns
    -----
    BinaryValueWarning
        As in `dissimilarity`.
    UndefinedResultWarning
        Some pairs have the undefined marker, with their count.

    Examples
    --------
    >>> import plovrin
    >>> X = [[0, 0], [3, 4], [1, 1]]
    >>> plovrin.pairwise(X).tolist()
    [5.0, 1.4142135623730951, 3.605551275463989]
    >>> plovrin.pairwise(X, "manhattan", square=True).tolist()
    [[0.0, 7.0, 2.0], [7.0, 0.0, 5.0], [2.0, 5.0, 0.0]]
    """
    table = Table._for_call(X, metric, types, weights, check_weights, na_values)
    return table.pairwise(square=square, threads=threads, undefined=undefined, progress=progress, library=library)


def dissimilarity_to(
    X, queries, metric=None, *, types=None, weights=None, threads=1, check_weights=True, na_values=None,
    undefined="marker", library=None,
):
    """The dissimilarity of every query row to every row of X.

    Entry (q, i) is bit for bit what the library gives row i of X with
    query q as the reference, as if the query row stood in front of X's
    rows. The queries are read the way X's rows are: X's kinds, weights,
    binary values and text levels (a text that X does not have is a level
    of its own), a DataFrame's columns by name.

    Parameters
    ----------
    X, metric, types, weights, threads, check_weights, na_values, undefined, library
        As in `dissimilarity`.
    queries : array_like or pandas.DataFrame
        Rows with X's columns; for a DataFrame X, a DataFrame's columns are
        matched by name (in any order), any other rows' by position.

    Returns
    -------
    numpy.ndarray or pandas.DataFrame
        float64, len(queries) x len(X), the layout of scipy's cdist(queries,
        X); -1.0 (or NaN) where no dissimilarity can be formed. For a
        DataFrame X, a DataFrame with the queries' labels as rows (their
        index, or positions) and X's index as columns.

    Raises
    ------
    TypeError, ValueError, KeyError, OSError
        As in `dissimilarity`, and for queries that do not fit X's columns.

    Warns
    -----
    BinaryValueWarning, UndefinedResultWarning
        As in `dissimilarity`.

    See Also
    --------
    nearest_to : the rows of X nearest to each query row.
    Table.dissimilarity_to : the same on a table converted once.

    Examples
    --------
    >>> import plovrin
    >>> X = [[0, 0], [3, 4], [1, 1]]
    >>> plovrin.dissimilarity_to(X, [[0, 1], [3, 3]], "manhattan").tolist()
    [[1.0, 6.0, 1.0], [6.0, 1.0, 4.0]]
    >>> registry = [["A", 1.0], ["B", 0.5], ["O", 0.0]]            # "AB": a level of its own
    >>> plovrin.dissimilarity_to(registry, [["B", 0.5], ["AB", 1.0]], types=["nominal", "quant"]).tolist()
    [[0.75, 0.0, 0.75], [0.5, 0.75, 1.0]]
    """
    table = Table._for_call(X, metric, types, weights, check_weights, na_values)
    return table.dissimilarity_to(queries, threads=threads, undefined=undefined, library=library)


def nearest_to(X, queries, k, metric=None, *, types=None, weights=None, threads=1, check_weights=True,
               na_values=None, library=None):
    """The k rows of X nearest to each query row.

    For each query row, the k smallest of its dissimilarities to X's rows
    (those of `dissimilarity_to`), ascending, ties in X's row order.
    Results that are the undefined marker -1 or NaN are never nearest; they
    are counted instead. No matrix of all results is made.

    Parameters
    ----------
    X, queries, metric, types, weights, threads, check_weights, na_values, library
        As in `dissimilarity_to`.
    k : int
        How many rows per query, at least 1. A query gets fewer when fewer
        rows have a result.

    Returns
    -------
    NearestTo
        Row q of its matrices for query q: `rows` (positions in X, or a
        DataFrame's index labels), `dissimilarity`, and per query `count`,
        `undefined` and `nan`; `best[q]` is query q's `Nearest`.

    Raises
    ------
    TypeError, ValueError, KeyError, OSError
        As in `dissimilarity_to`, and for a `k` that is not an integer of at
        least 1.

    Warns
    -----
    BinaryValueWarning
        As in `dissimilarity`.
    UndefinedResultWarning
        Some results were left out for being the undefined marker.

    See Also
    --------
    Table.nearest_to : the same on a table converted once.

    Examples
    --------
    >>> import plovrin
    >>> X = [[0, 0], [3, 4], [1, 1], [0, 1]]
    >>> best = plovrin.nearest_to(X, [[0, 0.5], [4, 4]], 2, "manhattan")
    >>> best.rows.tolist(), best.dissimilarity.tolist()
    ([[0, 3], [1, 2]], [[0.5, 0.5], [1.0, 6.0]])
    """
    table = Table._for_call(X, metric, types, weights, check_weights, na_values)
    return table.nearest_to(queries, k, threads=threads, library=library)


def reference_row(X, reference=None):
    """The reference row of X by itself, as `against` takes it.

    Parameters
    ----------
    X : array_like or pandas.DataFrame
        The whole table, as `dissimilarity` takes it.
    reference : int or label, optional
        As in `dissimilarity`: a position, or a DataFrame's index label.

    Returns
    -------
    numpy.ndarray or pandas.DataFrame
        A one-row array, or a one-row DataFrame with the frame's dtypes.

    Raises
    ------
    TypeError, ValueError, KeyError, IndexError
        X is not a 2-D table, or `reference` names no one row of it.

    Examples
    --------
    >>> import plovrin
    >>> plovrin.reference_row([[0, 0], [3, 4], [1, 1]], 1).tolist()
    [[3, 4]]
    """
    if frames.is_frame(X):
        return X.iloc[[reference_position(X.index, X.shape[0], reference)]]
    rows = as_array(X)
    r = reference_position(None, rows.shape[0], reference)
    return rows[r : r + 1]


def against(
    reference, rows, metric=None, *, types=None, weights=None, threads=1, check_weights=True, na_values=None,
    undefined="marker", library=None,
):
    """The dissimilarity of each of `rows` to the row `reference`: the results
    for one piece of a table whose reference row is shipped to every piece.

    Every one of `rows` gets a result, in order, bit for bit the one that
    `dissimilarity` gives that row of the whole table; the reference row
    gets one too where it is among them.

    Parameters
    ----------
    reference : array_like or pandas.DataFrame
        One row, as `reference_row` gives it: a one-row DataFrame when
        `rows` is a DataFrame.
    rows : array_like or pandas.DataFrame
        The piece, with the columns of the table.
    metric, types, weights, threads, check_weights, na_values, undefined, library
        As in `dissimilarity`.

    Returns
    -------
    numpy.ndarray or pandas.Series
        float64, one value per row of `rows`; for a DataFrame, a Series
        indexed by the rows' labels.

    Raises
    ------
    TypeError, ValueError, KeyError
        As in `dissimilarity`, and for a reference that is not one row.

    Examples
    --------
    >>> import numpy as np, plovrin
    >>> X = np.array([[0.0, 0], [3, 4], [1, 1], [6, 8]])
    >>> reference = plovrin.reference_row(X)
    >>> [plovrin.against(reference, X[a : a + 2]).tolist() for a in (0, 2)]
    [[0.0, 5.0], [1.4142135623730951, 10.0]]
    """
    if frames.is_frame(rows):
        if not frames.is_frame(reference) or reference.shape[0] != 1:
            raise ValueError("with rows in a DataFrame, the reference is a one-row DataFrame")
        whole = frames.concat(reference, rows)
    else:
        parts = [as_array(reference), as_array(rows)]
        if parts[0].shape[0] != 1:
            raise ValueError("the reference must be one row, not %d" % parts[0].shape[0])
        for k, (part, name) in enumerate(zip(parts, ("reference", "rows"))):
            if part.dtype != object:
                parts[k] = exact_doubles(part, lambda at, name=name: "%s row %d, column %d" % (name, at[0], at[1]))
        if object in (parts[0].dtype, parts[1].dtype):
            parts = [part.astype(object) for part in parts]
        whole = np.concatenate(parts)
    table = Table._for_call(whole, metric, types, weights, check_weights, na_values)
    values = table._against_row(0, threads, undefined, library)
    return values if table.index is None else frames.series(values, rows.index)
