# the lab list
M13 (-20) forward;1GTAAAACGACGGCCAGT;1001;01101
note without separators
odd;1ACGTé;7;01101
;;;
