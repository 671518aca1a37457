"""Runs one integration test against a given program: run.py PROGRAM TEST_ID."""

import os
import sys
import unittest

if __name__ == "__main__":
    program, test_id = sys.argv[1], sys.argv[2]
    os.environ["HYDREL_BINARY"] = program
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    suite = unittest.defaultTestLoader.loadTestsFromName(test_id)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() and result.testsRun > 0 else 1)
