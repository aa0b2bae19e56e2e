"""pandas DataFrames as data, without making pandas a dependency.

Each column is read in the form its dtype keeps it in, at numpy's speed:
numbers as they are, nullable integers, floats and booleans as numbers with
their missing cells, categories as codes with their categories' values, text
and other objects as Python objects. A frame whose columns are all numbers
goes to the library as one matrix, where pandas already holds it
column-major, without a copy.

The dtypes also give each column its kind where `types` does not: numbers
are quantitative, bools (with or without missing cells, and object columns
of True and False with gaps, as pandas.read_csv gives them) symmetric
binary, category, string and other object columns nominal. A frame is
measured in mixed mode, with these kinds, when one of its columns is not
numbers; otherwise in metric mode, as an array of the same numbers is.
Results are indexed by the frame's index.
"""

import sys

import numpy as np

from .columns import Categories, Numbers, Objects
from .exact import EXACT_INTEGERS, exact_doubles
from .variable_types import PLAIN_NOMINAL, PLAIN_QUANTITATIVE, PLAIN_SYMMETRIC_BINARY


def _pandas():
    return sys.modules.get("pandas")


def is_frame(X):
    pandas = _pandas()
    return pandas is not None and isinstance(X, pandas.DataFrame)


def _refused(series):
    return TypeError("column %r has dtype %s, which is neither numbers, bools, text nor categories; convert it first"
                     % (series.name, series.dtype))


def _is_plain_number(dtype):
    return isinstance(dtype, np.dtype) and dtype.kind in "iuf"


def is_numbers(dtype):
    """Whether a column of `dtype` holds numbers: numpy's integers and
    floats and pandas' nullable ones; not bools, categories or text."""
    if isinstance(dtype, np.dtype):
        return _is_plain_number(dtype)
    api = _pandas().api.types
    return api.is_numeric_dtype(dtype) and not api.is_bool_dtype(dtype) and not api.is_complex_dtype(dtype)


def _nullable_numbers(series):
    """Nullable integers and floats as float64 with NaN for pd.NA: one pass,
    and a second, exact one only where an integer may be beyond 2**53."""
    values = series.to_numpy(dtype=np.float64, na_value=np.nan)
    numpy_dtype = getattr(series.dtype, "numpy_dtype", None)
    if numpy_dtype is None or numpy_dtype.kind not in "iu" or numpy_dtype.itemsize < 8:
        return Numbers(values)
    # A rounded integer beyond 2**53 lands on 2**53 or beyond, so values
    # strictly inside show that every integer was exact.
    if not values.size or (np.fmax.reduce(values) < EXACT_INTEGERS and np.fmin.reduce(values) > -EXACT_INTEGERS):
        return Numbers(values)
    missing = series.isna().to_numpy()
    return Numbers(series.to_numpy(dtype=numpy_dtype, na_value=0), missing)


def form(series):
    """(form, inferred kind) of one column: its values in the form
    columns.read takes, and the kind its dtype gives (a callable: it may need
    to look at the values)."""
    pandas = _pandas()
    api = pandas.api.types
    dtype = series.dtype
    if isinstance(dtype, np.dtype):
        if dtype.kind == "b":
            return Numbers(series.to_numpy()), lambda: PLAIN_SYMMETRIC_BINARY
        if dtype.kind in "iuf":
            return Numbers(series.to_numpy()), lambda: PLAIN_QUANTITATIVE
        if dtype.kind == "O":
            objects = Objects(series.to_numpy())
            return objects, lambda: object_kind(object_census(objects))
        raise _refused(series)
    if isinstance(dtype, pandas.CategoricalDtype):
        codes = series.cat.codes.to_numpy()
        categories = series.cat.categories.to_numpy(dtype=object)
        return Categories(codes, categories), lambda: PLAIN_NOMINAL
    if api.is_bool_dtype(dtype):
        return Numbers(series.to_numpy(dtype=np.float64, na_value=np.nan)), lambda: PLAIN_SYMMETRIC_BINARY
    if api.is_string_dtype(dtype):
        return Objects(series.to_numpy(dtype=object, na_value=None)), lambda: PLAIN_NOMINAL
    if api.is_numeric_dtype(dtype) and not api.is_complex_dtype(dtype):
        try:
            return _nullable_numbers(series), lambda: PLAIN_QUANTITATIVE
        except (TypeError, ValueError):
            # Another numeric extension dtype: its cells as objects.
            return Objects(series.to_numpy(dtype=object, na_value=None)), lambda: PLAIN_QUANTITATIVE
    raise _refused(series)


# What the cells of an object column hold, for its kind: missing cells only,
# True and False (with gaps or not), or anything else. The census of a whole
# column is the largest of its pieces' censuses.
MISSING_ONLY, BOOLS, OTHER = 0, 1, 2


def object_census(objects):
    """What the cells of `objects` (an Objects form) hold."""
    _, uniques = objects.factorized()
    if not uniques.size:
        return MISSING_ONLY
    # The distinct values rule most columns out at once; equal values share
    # a code (1 and True), so only the cells themselves can say all are bools.
    if not all(isinstance(u, (bool, np.bool_)) for u in uniques):
        return OTHER
    return BOOLS if _pandas().api.types.infer_dtype(objects.cells, skipna=True) == "boolean" else OTHER


def object_kind(census):
    """Symmetric binary for True and False with gaps, as pandas.read_csv
    keeps them, else nominal."""
    return PLAIN_SYMMETRIC_BINARY if census == BOOLS else PLAIN_NOMINAL


def columns(frame):
    """The frame's columns as Series, in order (pandas keeps them cached:
    forty times as fast as taking each by position)."""
    return [series for _, series in frame.items()]


def numbers_matrix(frame, columns, where):
    """The matrix of a frame whose `columns` are all plain numbers, in the
    layout pandas holds it in (column-major for frames read or built by
    column, so without a copy), converted exactly; None for other frames."""
    dtypes = [column.dtype for column in columns]
    if not dtypes or not all(_is_plain_number(d) for d in dtypes):
        return None
    if len(set(dtypes)) == 1:
        return exact_doubles(frame.to_numpy(), where)
    # Mixed dtypes meet as float64: the integer columns are checked first.
    for j, column in enumerate(columns):
        if column.dtype.kind in "iu":
            exact_doubles(column.to_numpy(), lambda at, j=j: where((at[0], j)))
    return frame.to_numpy(dtype=np.float64)


def series(values, index):
    return _pandas().Series(values, index=index, name="dissimilarity")


def square_frame(values, index):
    return _pandas().DataFrame(values, index=index, columns=index)


def index(labels):
    return _pandas().Index(list(labels))


def frame(values, index, columns):
    """A DataFrame of the matrix `values` (None: a range index)."""
    return _pandas().DataFrame(values, index=index, columns=columns, copy=False)


def concat(first, rest):
    return _pandas().concat([first, rest])
