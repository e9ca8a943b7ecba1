"""Start-up failure, shut-down order and exit status of the real engine."""
from harness import EngineTest, INFO, main


class MissingPackage(EngineTest):
    def test_missing_package_box_and_status(self):
        r = self.run_game()
        self.assertEqual(r.status, 1)
        self.assertEqual(len(r.boxes), 1, r.boxes)
        self.assertEqual(r.boxes[0][0], "Error while loading project")
        # Nothing had started, so only the core lines of shut-down appear, on
        # standard output alone: the log never opened.
        self.assertIsNone(r.logpath)
        self.assertEqual(r.lines[0], INFO)
        self.assertEqual(r.lines[1], INFO + "Initiating shutdown.")
        self.assertRegex(r.lines[-3], r"^  \. Application ran for \d+\.\d{3}000 seconds\.$")
        self.assertEqual(r.lines[-2:], [INFO + "All systems shut down.", INFO + "Ending Log."])


if __name__ == "__main__":
    main()
