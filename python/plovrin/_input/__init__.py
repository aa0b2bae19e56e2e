"""The conversion of inputs: data and arguments made into what the library
reads, or refused with the argument, column or cell at fault.

- table: the entries, `convert` (data and arguments to a matrix, the call's
  arguments and what is learnt of each column) and `convert_rows` (new rows
  read the same way).
- columns: one column read by its kind, from any form it comes in.
- frames: pandas DataFrames, their columns' forms and the kinds of their
  dtypes.
- objects: cells of Python objects, a whole column at a time; factorising.
- text_cells: text levels, binary text and texts read as missing.
- exact: numbers as doubles and 32-bit codes, exactly or not at all.
- variable_types, weights, by_name: the `types` and `weights` arguments.
- arguments: the counts and positions that choose rows and threads.
- binary_warning: binary columns holding values other than 0 and 1.
"""
