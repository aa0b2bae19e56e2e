"""What every library call on a table's matrix reads besides the matrix:
the `Arguments` a table gives the loops (_loops), which pass them on to the
routine."""

from typing import NamedTuple, Optional

import numpy as np


class Arguments(NamedTuple):
    """The mode, the metric, the type codes and the weights of every call."""

    mode: int  # MIXED_MODE or METRIC_MODE
    selector: int  # metric mode: EUCLIDEAN or MANHATTAN
    codes: Optional[np.ndarray]  # int32 type codes, mixed mode only
    weights: Optional[np.ndarray]  # float64 weights, mixed mode only
