"""The conversion of inputs: data and arguments made into what the library
reads, or refused with the argument, column or cell at fault.

- table: the entry, `prepare`, from data and arguments to a Table.
- exact: numbers as doubles and 32-bit codes, exactly or not at all.
- text_cells: columns of text, numbers and None as doubles.
- frames: pandas DataFrames, their columns and the types of their dtypes.
- variable_types, weights: the `types` and `weights` arguments.
- arguments: the counts and positions that choose rows and threads.
- binary_warning: binary columns holding values other than 0 and 1.
"""
