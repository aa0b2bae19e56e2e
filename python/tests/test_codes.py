"""The library's numbers as the package names them: the values of
include/plovrin.h, and the kind each type code means, as the library reads
it."""

import ast
import os
import re

import numpy as np
import pytest

from helpers import bits, direct
from plovrin import _codes

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "include", "plovrin.h")


@pytest.mark.skipif(not os.path.exists(HEADER), reason="the header is in the source tree only")
def test_every_name_has_the_headers_value():
    with open(HEADER, encoding="utf-8") as f:
        defined = dict(re.findall(r"^#define PLOVRIN_(\w+)[ \t]+(.+?)\s*$", f.read(), re.M))
    header = {name: ast.literal_eval(text) for name, text in defined.items()}
    ours = {name: value for name, value in vars(_codes).items() if name.isupper()}
    assert sorted(ours) == sorted(header)
    for name, value in header.items():
        # An int stays an int and the marker a double, bit for bit.
        assert type(ours[name]) is type(value), name
        assert bits(ours[name]) == bits(value) if isinstance(value, float) else ours[name] == value, name


# The reference row holds 0, the others 0, 1 and 2: each kind gives other results.
ROWS = np.array([[0.0], [0.0], [1.0], [2.0]])
KINDS = (_codes.ASYMMETRIC_BINARY, _codes.SYMMETRIC_BINARY, _codes.NOMINAL, _codes.QUANTITATIVE)


def results(code):
    return tuple(bits(direct(ROWS, _codes.MIXED_MODE, 0, [code], [1.0])))


def test_the_four_kinds_give_four_results():
    assert len({results(kind) for kind in KINDS}) == 4


@pytest.mark.parametrize("code, kind", [
    (-2**31, _codes.ASYMMETRIC_BINARY), (-5, _codes.ASYMMETRIC_BINARY), (0, _codes.ASYMMETRIC_BINARY),
    (1, _codes.ASYMMETRIC_BINARY), (2, _codes.SYMMETRIC_BINARY), (3, _codes.NOMINAL), (4, _codes.QUANTITATIVE),
    (5, _codes.QUANTITATIVE), (1000, _codes.QUANTITATIVE), (2**31 - 1, _codes.QUANTITATIVE),
])
def test_every_code_means_the_kind_the_library_reads(code, kind):
    assert _codes.kind(code) == kind
    assert _codes.is_binary(code) == (kind in (_codes.ASYMMETRIC_BINARY, _codes.SYMMETRIC_BINARY))
    assert results(code) == results(kind)
