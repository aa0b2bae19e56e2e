"""The prepared table: data converted once, measured many times.

A Table fixes the column-major float64 matrix, the call's arguments (mode,
metric, type codes, weights), the columns' kinds and text levels at
construction; its methods call the drivers (_one_against_all, _nearest,
_pairwise, _queries), which read `table.matrix` and `table.arguments` and
nothing else, and label what they return. Query rows are read by `convert`,
so that they share the table's kinds, levels and weights. The module-level
functions are each a Table made for one call (`Table._for_call`, which may
read the caller's numbers in any layout instead of copying them) and one of
its methods.
"""

from . import _undefined
from ._input import frames
from ._input.arguments import reference_position, row_count, thread_count
from ._input.table import METRICS, convert, convert_rows
from ._library import resolve_library
from ._nearest import nearest_rows
from ._one_against_all import against_reference
from ._pairwise import every_pair
from ._queries import against_queries, nearest_queries

def _read_only(array):
    if array is None:
        return None
    view = array.view()
    view.flags.writeable = False
    return view


class Table:
    """A table converted once for many calls.

    The conversion of `dissimilarity` (the kinds of the columns, their text
    levels, the weights and the column-major matrix of doubles) is made at
    construction; `dissimilarity` for any reference row, `nearest` and
    `pairwise` then call the library on it without converting again, and
    `convert` reads new rows the way the table's rows were read, and
    `dissimilarity_to` and `nearest_to` measure such rows against the
    table's.

    Parameters
    ----------
    X : array_like or pandas.DataFrame
        The data, as `plovrin.dissimilarity` takes it. A Fortran-ordered
        float64 array is kept where it is, not copied: change it and the
        table's results change. Anything else is converted into a
        column-major matrix of the table's own.
    metric, types, weights, check_weights, na_values
        As in `plovrin.dissimilarity`.

    Attributes
    ----------
    matrix : numpy.ndarray
        The doubles the library reads, read-only, column-major, one row per
        observation: numbers as they are, text levels as their codes,
        binary text as 1 and 0, missing cells as NaN.
    columns : list
        The columns' names: a DataFrame's labels, else positions.
    index : pandas.Index or None
        A DataFrame's index.
    metric : str or None
        "euclidean" or "manhattan" in metric mode, None in mixed mode.
    types : numpy.ndarray or None
        The int32 type codes, one per column, in mixed mode.
    weights : numpy.ndarray or None
        The float64 weights, one per column, in mixed mode.
    levels : dict
        For each nominal column of text, its levels as a tuple: the level
        at position k has the code k in `matrix`. Keyed by column name, or
        by position for a DataFrame whose column names repeat.

    Raises
    ------
    TypeError, ValueError, KeyError
        As `plovrin.dissimilarity` does for unusable data or arguments.

    Warns
    -----
    BinaryValueWarning
        A binary column holds values that are neither 0 nor 1.

    See Also
    --------
    dissimilarity, nearest, pairwise : the same calls on data converted for
        one call.

    Examples
    --------
    >>> import plovrin
    >>> patients = [["f", 3, "A"], ["m", 4, "B"], ["f", 2, "A"], ["m", 5, "O"]]
    >>> table = plovrin.Table(patients, types=[("sym", {"f": 1, "m": 0}), "quant", "nominal"])
    >>> table.dissimilarity().tolist()
    [1.0, 0.3333333333333333, 1.3333333333333333]
    >>> table.dissimilarity(reference=2).tolist()
    [0.3333333333333333, 1.3333333333333333, 1.6666666666666667]
    >>> table.nearest(1, reference=3).rows.tolist()
    [1]
    >>> table.levels
    {2: ('A', 'B', 'O')}
    >>> table.convert([["m", 3, "O"], ["f", 3, "AB"]]).tolist()   # "AB": a level of its own
    [[0.0, 3.0, 2.0], [1.0, 3.0, 3.0]]
    >>> table.dissimilarity_to([["m", 3, "O"], ["f", 3, "AB"]]).round(3).tolist()
    [[0.667, 0.667, 1.0, 0.667], [0.333, 1.0, 0.667, 1.333]]
    """

    def __init__(self, X, metric=None, *, types=None, weights=None, check_weights=True, na_values=None):
        self._take(convert(X, metric, types, weights, check_weights, na_values, own=True))

    @classmethod
    def _for_call(cls, X, metric, types, weights, check_weights, na_values):
        """The table of one call: numbers are read where they are, in any
        layout, and a frame's numbers may be a view of the frame's."""
        table = cls.__new__(cls)
        table._take(convert(X, metric, types, weights, check_weights, na_values, own=False))
        return table

    def _take(self, converted):
        self._converted = converted
        self.matrix = _read_only(converted.matrix)
        given = converted.arguments
        self.arguments = given._replace(codes=_read_only(given.codes), weights=_read_only(given.weights))
        self.index = converted.index

    def __getstate__(self):
        return self._converted

    def __setstate__(self, converted):
        self._take(converted)

    @property
    def columns(self):
        return list(self._converted.names)

    @property
    def metric(self):
        if self.arguments.codes is not None:
            return None
        return next(name for name, selector in METRICS.items() if selector == self.arguments.selector)

    @property
    def types(self):
        return self.arguments.codes

    @property
    def weights(self):
        return self.arguments.weights

    @property
    def levels(self):
        names = self._converted.names
        by_position = len(set(names)) < len(names)
        return {(j if by_position else column.name): column.levels.texts
                for j, column in enumerate(self._converted.columns) if column.levels is not None}

    def __len__(self):
        return self.matrix.shape[0]

    @property
    def shape(self):
        return self.matrix.shape

    def __repr__(self):
        measure = "mixed mode" if self.metric is None else "metric mode, %s" % self.metric
        return "plovrin.Table(%d rows x %d columns, %s)" % (self.shape + (measure,))

    def _others(self, r):
        """The labels of every row but row `r`, for a DataFrame's table."""
        return self.index.delete(r) if len(self.index) else self.index

    def dissimilarity(self, reference=None, *, threads=1, undefined="marker", library=None):
        """The dissimilarity of every row but the reference row to the
        reference row, as `plovrin.dissimilarity` gives it.

        Parameters
        ----------
        reference, threads, undefined, library
            As in `plovrin.dissimilarity`.

        Returns
        -------
        numpy.ndarray or pandas.Series
            As `plovrin.dissimilarity` returns them.

        Raises
        ------
        TypeError, ValueError, KeyError, IndexError
            A reference or threads that `plovrin.dissimilarity` refuses.

        Warns
        -----
        UndefinedResultWarning
            Some results are the undefined marker -1.

        Examples
        --------
        >>> import plovrin
        >>> table = plovrin.Table([[0, 0], [3, 4], [1, 1]], "manhattan")
        >>> table.dissimilarity(reference=1).tolist()
        [7.0, 5.0]
        """
        r = reference_position(self.index, len(self), reference)
        values = self._against_row(r, threads, undefined, library)
        return values if self.index is None else frames.series(values, self._others(r))

    def _against_row(self, r, threads, undefined, library):
        """The results of row `r` against the others, an array."""
        threads, undefined, library = thread_count(threads), _undefined.choice(undefined), resolve_library(library)
        values = against_reference(self, r, threads, library)
        return _undefined.look(values, self.matrix, self.arguments, undefined)

    def nearest(self, k, reference=None, *, threads=1, library=None):
        """The k rows nearest to the reference row, as `plovrin.nearest`
        gives them.

        Parameters
        ----------
        k, reference, threads, library
            As in `plovrin.nearest`.

        Returns
        -------
        Nearest

        Raises
        ------
        TypeError, ValueError, KeyError, IndexError
            A k, reference or threads that `plovrin.nearest` refuses.

        Warns
        -----
        UndefinedResultWarning
            Some results were left out for being the undefined marker -1.

        Examples
        --------
        >>> import plovrin
        >>> table = plovrin.Table([[0, 0], [3, 4], [1, 1], [0, 1]])
        >>> table.nearest(2, reference=1).rows.tolist()
        [2, 3]
        """
        k = row_count(k)
        r = reference_position(self.index, len(self), reference)
        best = nearest_rows(self, r, k, thread_count(threads), resolve_library(library))
        _undefined.left_out(best.undefined, max(len(self) - 1, 0), self.matrix)
        return best if self.index is None else best._replace(rows=self.index[best.rows])

    def pairwise(self, *, square=False, threads=1, undefined="marker", progress=None, library=None):
        """The dissimilarity of every pair of rows, as `plovrin.pairwise`
        gives it.

        Parameters
        ----------
        square, threads, undefined, progress, library
            As in `plovrin.pairwise`.

        Returns
        -------
        numpy.ndarray or pandas.DataFrame
            As `plovrin.pairwise` returns them.

        Raises
        ------
        TypeError, ValueError
            Threads or undefined that `plovrin.pairwise` refuses.

        Warns
        -----
        UndefinedResultWarning
            Some pairs have the undefined marker -1.

        Examples
        --------
        >>> import plovrin
        >>> plovrin.Table([[0, 0], [3, 4], [1, 1]]).pairwise().tolist()
        [5.0, 1.4142135623730951, 3.605551275463989]
        """
        threads, undefined, library = thread_count(threads), _undefined.choice(undefined), resolve_library(library)
        values = every_pair(self, square, threads, library, progress)
        _undefined.look(values, self.matrix, self.arguments, undefined, 2 if square else 1)
        if square and self.index is not None:
            return frames.square_frame(values, self.index)
        return values

    def _rows(self, rows):
        """New rows as `convert` reads them, numbers left where they are."""
        return convert_rows(rows, self._converted, own=False)

    def _queries(self, queries, threads, library):
        return self._rows(queries), thread_count(threads), resolve_library(library)

    def dissimilarity_to(self, queries, *, threads=1, undefined="marker", library=None):
        """The dissimilarity of every query row to every row of the table,
        as `plovrin.dissimilarity_to` gives it.

        Parameters
        ----------
        queries : array_like or pandas.DataFrame
            Rows with the table's columns, read by `convert`.
        threads, undefined, library
            As in `plovrin.dissimilarity`.

        Returns
        -------
        numpy.ndarray or pandas.DataFrame
            float64, len(queries) x len(table) (the layout of scipy's
            cdist): entry (q, i) is query q's dissimilarity to row i.

        Raises
        ------
        TypeError, ValueError, KeyError
            Queries that `convert` refuses; threads or undefined that
            `plovrin.dissimilarity` refuses.

        Warns
        -----
        BinaryValueWarning
            A binary column of the queries holds values that are neither 0
            nor 1.
        UndefinedResultWarning
            Some results are the undefined marker -1.

        Examples
        --------
        >>> import plovrin
        >>> table = plovrin.Table([[0, 0], [3, 4], [1, 1]], "manhattan")
        >>> table.dissimilarity_to([[0, 1], [3, 3]]).tolist()
        [[1.0, 6.0, 1.0], [6.0, 1.0, 4.0]]
        """
        matrix, threads, library = self._queries(queries, threads, library)
        undefined = _undefined.choice(undefined)
        values = against_queries(self, matrix, threads, library)
        _undefined.look(values, self.matrix, self.arguments, undefined)
        if self.index is None:
            return values
        return frames.frame(values, queries.index if frames.is_frame(queries) else None, self.index)

    def nearest_to(self, queries, k, *, threads=1, library=None):
        """The k rows of the table nearest to each query row, as
        `plovrin.nearest_to` gives them.

        Parameters
        ----------
        queries : array_like or pandas.DataFrame
            Rows with the table's columns, read by `convert`.
        k, threads, library
            As in `plovrin.nearest`.

        Returns
        -------
        NearestTo

        Raises
        ------
        TypeError, ValueError, KeyError
            Queries that `convert` refuses; k or threads that
            `plovrin.nearest` refuses.

        Warns
        -----
        BinaryValueWarning
            A binary column of the queries holds values that are neither 0
            nor 1.
        UndefinedResultWarning
            Some results were left out for being the undefined marker -1.

        Examples
        --------
        >>> import plovrin
        >>> table = plovrin.Table([[0, 0], [3, 4], [1, 1], [0, 1]])
        >>> table.nearest_to([[0, 0.5], [4, 4]], 2).rows.tolist()
        [[0, 3], [1, 2]]
        """
        k = row_count(k)
        matrix, threads, library = self._queries(queries, threads, library)
        best = nearest_queries(self, matrix, k, threads, library, self.index)
        _undefined.left_out(int(best.undefined.sum()), matrix.shape[0] * len(self), self.matrix)
        return best

    def convert(self, rows):
        """New rows read the way the table's rows were, as a column-major
        float64 matrix with the table's columns.

        The kinds, the weights' columns, the binary values and the texts
        read as missing are the table's. A text is the same level as in
        the table; a text the table does not have is a level of its own,
        never equal to a level of the table. A DataFrame's columns are
        matched by name to a DataFrame table's, any other rows' by
        position.

        Parameters
        ----------
        rows : array_like or pandas.DataFrame
            Rows with the table's columns.

        Returns
        -------
        numpy.ndarray
            float64, column-major, one row per row of `rows`.

        Raises
        ------
        TypeError, ValueError, KeyError
            Rows that do not fit the table: other columns, cells their
            column's kind cannot read (text in a nominal column of numbers,
            and the other way round, too).

        Warns
        -----
        BinaryValueWarning
            A binary column of the rows holds values that are neither 0
            nor 1.

        Examples
        --------
        >>> import plovrin
        >>> table = plovrin.Table([["a", 1.5], ["b", 2.0]], types=["nominal", "quant"])
        >>> table.convert([["b", 3], [" a", None], ["c", 1]]).tolist()
        [[1.0, 3.0], [0.0, nan], [2.0, 1.0]]
        """
        return convert_rows(rows, self._converted)
