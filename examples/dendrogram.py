"""Clusters the patients of examples/patients.csv by their mixed-type
dissimilarity and draws the dendrogram.

    python3 examples/dendrogram.py [PATIENTS.csv [PICTURE.png]]

Smoking is an asymmetric binary variable (two non-smokers are not alike for
it), sex a symmetric one, the blood group nominal, age and temperature
quantitative. A quantitative variable adds its absolute difference unscaled,
so age and temperature are divided by their ranges first: a difference as
wide as the range then counts as much as one mismatch. The dissimilarity
matrix comes from plovrin.pairwise in scipy's condensed layout, which linkage
takes as it is. Prints the two main clusters; writes
docs/patients-dendrogram.png unless told another file.

Weights are not scale-free: a pair's result is undefined where the weights
of the variables that take part sum to 0.5 or less (here every weight is 1,
and the blood group, age and temperature always take part). undefined="nan"
makes such a result NaN, which linkage refuses, instead of the marker -1,
at which it would merge. The CSV is read with float_precision="round_trip",
so that every cell is the double its text names.
"""

import pathlib
import sys

import matplotlib

matplotlib.use("Agg")  # a file, no window

import matplotlib.pyplot as plt  # noqa: E402
import pandas as pd  # noqa: E402
from scipy.cluster.hierarchy import dendrogram, fcluster, linkage  # noqa: E402

import plovrin  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent


def main(source, picture):
    patients = pd.read_csv(source, index_col="name", float_precision="round_trip")
    for name in ("age", "temperature"):
        patients[name] /= patients[name].max() - patients[name].min()
    types = {"smoker": "asym", "female": "sym", "blood": "nominal", "age": "quant", "temperature": "quant"}
    condensed = plovrin.pairwise(patients, types=types, undefined="nan")
    tree = linkage(condensed, method="average")

    for number in (1, 2):
        members = patients.index[fcluster(tree, 2, "maxclust") == number]
        print("cluster %d: %s" % (number, ", ".join(members)))

    figure, axes = plt.subplots(figsize=(6.4, 3.6), dpi=100)
    # Colours for the two clusters below the top merge.
    dendrogram(tree, labels=list(patients.index), ax=axes, color_threshold=tree[-1, 2])
    axes.set_title("Patients by mixed-type dissimilarity (average linkage)")
    axes.set_ylabel("dissimilarity")
    figure.tight_layout()
    figure.savefig(picture, metadata={"Software": None})


if __name__ == "__main__":
    arguments = sys.argv[1:]
    main(arguments[0] if arguments else HERE / "patients.csv",
         arguments[1] if len(arguments) > 1 else HERE.parent / "docs" / "patients-dendrogram.png")
