"""pandas DataFrames as data, without making pandas a dependency.

A frame's columns keep their own dtypes: numeric columns are quantitative,
bool columns symmetric binary, and category, string and object columns
nominal, unless `types` says otherwise. Results are indexed by the frame's
index.
"""

import sys

import numpy as np

from .variable_types import PLAIN_NOMINAL, PLAIN_QUANTITATIVE, PLAIN_SYMMETRIC_BINARY


def _pandas():
    return sys.modules.get("pandas")


def is_frame(X):
    pandas = _pandas()
    return pandas is not None and isinstance(X, pandas.DataFrame)


def _column(series):
    """(values, inferred type): a numeric ndarray, or objects with None for
    every missing cell."""
    pandas = _pandas()
    dtype = series.dtype
    api = pandas.api.types
    if api.is_bool_dtype(dtype) and not series.hasnans:
        return series.to_numpy(dtype=np.float64), PLAIN_SYMMETRIC_BINARY
    if isinstance(dtype, np.dtype) and dtype.kind in "iuf":
        return series.to_numpy(), PLAIN_QUANTITATIVE
    if api.is_numeric_dtype(dtype) and not api.is_bool_dtype(dtype):
        # Nullable integers and floats: pd.NA is a missing value.
        objects = series.to_numpy(dtype=object, na_value=None)
        return objects, PLAIN_QUANTITATIVE
    if api.is_bool_dtype(dtype):
        return series.to_numpy(dtype=object, na_value=None), PLAIN_SYMMETRIC_BINARY
    if isinstance(dtype, pandas.CategoricalDtype) or api.is_string_dtype(dtype) or dtype == object:
        objects = series.astype(object).to_numpy()
        objects[series.isna().to_numpy()] = None
        return objects, PLAIN_NOMINAL
    raise TypeError(
        "column %r has dtype %s, which is neither numbers, bools nor categories; convert it first"
        % (series.name, dtype)
    )


def frame_columns(frame):
    """The frame's column names, its columns as arrays and their inferred types."""
    names = list(frame.columns)
    columns, inferred = [], []
    for j in range(frame.shape[1]):
        values, kind = _column(frame.iloc[:, j])
        columns.append(values)
        inferred.append(kind)
    return names, columns, inferred


def series(values, index):
    return _pandas().Series(values, index=index, name="dissimilarity")


def square_frame(values, index):
    return _pandas().DataFrame(values, index=index, columns=index)


def concat(first, rest):
    return _pandas().concat([first, rest])
