"""Plain numpy transcription of the pose solver, used as the oracle of the
tests (bit for bit, float32 and float64) and as the comparison of the
benchmark.

Stable names:

``PoseSolverReference(joints_name, encoders_state, encoders_configuration, joints_configuration, joints_current_pose, dtype=np.float32, linkages=None)``
    The solver, with the attributes of the module's ``PoseSolver`` in the
    same order, types and element types, and ``solve``, the two calculation
    methods and ``inverse``. ``linkages`` is any object with the classes
    ``ParallelAnkle``, ``ParallelWrist`` and ``ParallelHead`` (the
    ``ornivet`` module itself); the solver calls their objects' ``forward``
    and ``inverse`` by the keywords and positions the module uses.
``FORWARD_ORDER``
    (attribute, slot a, slot b, keywords) of the five ``forward`` calls of
    ``solve``, in their order.
"""

import numpy as np

_UP_LOWER = ("joint_position_up_deg", "joint_position_lower_deg", "joint_velocity_up_deg",
             "joint_velocity_lower_deg", "joint_torque_up", "joint_torque_lower")
_LEFT_RIGHT = ("joint_position_l_deg", "joint_position_r_deg", "joint_velocity_l_deg",
               "joint_velocity_r_deg", "joint_torque_l", "joint_torque_r")

FORWARD_ORDER = (
    ("parallel_ankle_left", 4, 5, _UP_LOWER),
    ("parallel_ankle_right", 10, 11, _UP_LOWER),
    ("parallel_wrist_left", 23, 24, _UP_LOWER),
    ("parallel_wrist_right", 30, 31, _UP_LOWER),
    ("parallel_head", 15, 16, _LEFT_RIGHT),
)


def _actuator_angles(linkage, part, pitch, roll):
    """The first two of the six values of the linkage's inverse, by keyword."""
    first, second, _, _, _, _ = linkage.inverse(**{part + "_position_pitch_deg": pitch,
                                                   part + "_position_roll_deg": roll})
    return first, second


class PoseSolverReference:
    def __init__(self, joints_name, encoders_state, encoders_configuration, joints_configuration,
                 joints_current_pose, dtype=np.float32, linkages=None):
        self.parallel_ankle_left = linkages.ParallelAnkle("left")
        self.parallel_ankle_right = linkages.ParallelAnkle("right")
        self.parallel_wrist_left = linkages.ParallelWrist("left")
        self.parallel_wrist_right = linkages.ParallelWrist("right")
        self.parallel_head = linkages.ParallelHead()
        self.dtype = dtype
        self.encoders_configuration = encoders_configuration
        self.joints_configuration = joints_configuration
        self.encoders_state = encoders_state
        # One slot per listed joint, also when the configuration is shared
        # with robot variants that have more joints.
        self.num_joints = len(joints_name)
        self.encoders_name = list(encoders_state.keys())
        self.joints_name = joints_name
        self.encoders_related_joints_name = [encoders_state[e]["joint_name"] for e in self.encoders_name]
        self.encoder_to_joint_index = [joints_name.index(j) for j in self.encoders_related_joints_name]
        self.encoders_poweron_pose = np.array(
            [encoders_state[e]["poweron_pose"] for e in self.encoders_name], dtype=dtype)
        self.encoders_calibration_pose = np.array(
            [encoders_state[e]["calibration_pose"] for e in self.encoders_name], dtype=dtype)
        self.encoder_to_joint = {e: encoders_state[e]["joint_name"] for e in self.encoders_name}
        self.encoders_direction = np.array(
            [encoders_configuration[e]["direction"] for e in self.encoders_name], dtype=dtype)
        self.encoders_reduction_ratio = np.array(
            [encoders_configuration[e]["reduction_ratio"] for e in self.encoders_name], dtype=dtype)
        # Formula A: power-on minus calibration wrapped into [-180, 180).
        d = self.encoders_poweron_pose - self.encoders_calibration_pose
        wrapped = (d + 180) % 360 - 180
        self.encoders_initial_pose = (wrapped * self.encoders_direction / self.encoders_reduction_ratio).astype(dtype)
        self.joints_kinematic_reduction_ratio = np.array(
            [joints_configuration[j]["kinematic_reduction_ratio"] for j in joints_name], dtype=dtype)
        self.joints_kinetic_reduction_ratio = np.array(
            [joints_configuration[j]["kinetic_reduction_ratio"] for j in joints_name], dtype=dtype)
        self.joints_direction = np.array([joints_configuration[j]["direction"] for j in joints_name], dtype=dtype)
        joints_current_pose_list = np.array([joints_current_pose[j].position for j in joints_name], dtype=self.dtype)
        self.joints_initial_pose = np.zeros(self.num_joints, dtype=dtype)
        # Formula B, gathered and scattered through the encoders' slots.
        index = self.encoder_to_joint_index
        s = joints_current_pose_list[index] / self.joints_kinematic_reduction_ratio[index] * self.joints_direction[index]
        self.joints_initial_pose[index] = -1 * (self.encoders_initial_pose - s)

    def solve(self, joints_realtime_pose_angle, joints_realtime_velocity, joints_realtime_current):
        pose = np.array([joints_realtime_pose_angle[n] for n in self.joints_name], dtype=self.dtype)
        velocity = np.array([joints_realtime_velocity[n] for n in self.joints_name], dtype=self.dtype)
        current = np.array([joints_realtime_current[n] for n in self.joints_name], dtype=self.dtype)
        position = pose / self.joints_kinematic_reduction_ratio * self.joints_direction - self.joints_initial_pose
        velocity = velocity / self.joints_kinematic_reduction_ratio * self.joints_direction
        kinetic = current * self.joints_kinetic_reduction_ratio * self.joints_direction
        for attribute, a, b, keywords in FORWARD_ORDER:
            forward = getattr(self, attribute).forward
            values = (position[a], position[b], velocity[a], velocity[b], kinetic[a], kinetic[b])
            r0, r1, r2, r3, r4, r5 = forward(**dict(zip(keywords, values)))
            position[a], position[b] = r0, r1
            velocity[a], velocity[b] = r2, r3
            kinetic[a], kinetic[b] = r4, r5
        return position.astype(self.dtype), velocity.astype(self.dtype), kinetic.astype(self.dtype)

    def _calculate_parallel_ankle_inverse_kinematic(self, left_leg_ankle_position_pitch_deg,
                                                    left_leg_ankle_position_roll_deg,
                                                    right_leg_ankle_position_pitch_deg,
                                                    right_leg_ankle_position_roll_deg):
        return (_actuator_angles(self.parallel_ankle_left, "ankle", left_leg_ankle_position_pitch_deg,
                                 left_leg_ankle_position_roll_deg)
                + _actuator_angles(self.parallel_ankle_right, "ankle", right_leg_ankle_position_pitch_deg,
                                   right_leg_ankle_position_roll_deg))

    def _calculate_parallel_wrist_inverse_kinematic(self, left_leg_wrist_position_pitch_deg,
                                                    left_leg_wrist_position_roll_deg,
                                                    right_leg_wrist_position_pitch_deg,
                                                    right_leg_wrist_position_roll_deg):
        return (_actuator_angles(self.parallel_wrist_left, "wrist", left_leg_wrist_position_pitch_deg,
                                 left_leg_wrist_position_roll_deg)
                + _actuator_angles(self.parallel_wrist_right, "wrist", right_leg_wrist_position_pitch_deg,
                                   right_leg_wrist_position_roll_deg))

    def inverse(self, target_position):
        command = target_position.copy()
        command[4], command[5], command[10], command[11] = self._calculate_parallel_ankle_inverse_kinematic(
            command[4], command[5], command[10], command[11])
        # Wrist pitch sits in the higher slot; the roll is negated on the way in.
        command[24], command[23], command[31], command[30] = self._calculate_parallel_wrist_inverse_kinematic(
            command[24], -command[23], command[31], -command[30])
        command[15], command[16], _, _, _, _ = self.parallel_head.inverse(command[15], command[16])
        return (command + self.joints_initial_pose) * self.joints_kinematic_reduction_ratio * self.joints_direction
