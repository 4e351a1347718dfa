# The pose solver step by step through the module global `np` and the solver's and linkages'
# own attributes and methods, for the calls the native path does not take. No builtins: before
# Python 3.10 a function over the module namespace sees none.


def pose_solver_encoders_initial_pose(fallbacks, self):
    d = self.encoders_poweron_pose - self.encoders_calibration_pose
    w = (d + 180) % 360 - 180
    return (w * self.encoders_direction / self.encoders_reduction_ratio).astype(self.dtype)


def pose_solver_joints_initial_pose(fallbacks, self, joints_current_pose_list):
    index = self.encoder_to_joint_index
    s = joints_current_pose_list[index] / self.joints_kinematic_reduction_ratio[index] \
        * self.joints_direction[index]
    self.joints_initial_pose[index] = -1 * (self.encoders_initial_pose - s)


# solve in three parts, each handing on to the next, so that the native path can hand on to
# the Python steps where it stands.
def pose_solver_solve(fallbacks, self, joints_realtime_pose_angle, joints_realtime_velocity,
                      joints_realtime_current):
    joints_realtime_pose_angle_list = np.array(
        [joints_realtime_pose_angle[name] for name in self.joints_name], dtype=self.dtype)
    joints_velocity_list = np.array(
        [joints_realtime_velocity[name] for name in self.joints_name], dtype=self.dtype)
    joints_realtime_current_list = np.array(
        [joints_realtime_current[name] for name in self.joints_name], dtype=self.dtype)
    return fallbacks["pose_solver_solve_joints"](
        fallbacks, self, joints_realtime_pose_angle_list, joints_velocity_list,
        joints_realtime_current_list)


def pose_solver_solve_joints(fallbacks, self, joints_realtime_pose_angle_list,
                             joints_velocity_list, joints_realtime_current_list):
    joints_position = joints_realtime_pose_angle_list / self.joints_kinematic_reduction_ratio \
        * self.joints_direction - self.joints_initial_pose
    joints_velocity = joints_velocity_list / self.joints_kinematic_reduction_ratio \
        * self.joints_direction
    joints_kinetic = joints_realtime_current_list * self.joints_kinetic_reduction_ratio \
        * self.joints_direction
    return fallbacks["pose_solver_solve_linkages"](fallbacks, self, joints_position,
                                                   joints_velocity, joints_kinetic)


def pose_solver_solve_linkages(fallbacks, self, joints_position, joints_velocity,
                               joints_kinetic):
    up_lower = fallbacks["linkage_parameters"]["up_lower_forward"]
    # Each linkage read as `self.<name>` is, when its turn comes.
    for linkage, a, b, k in (
            (lambda: self.parallel_ankle_left, 4, 5, up_lower),
            (lambda: self.parallel_ankle_right, 10, 11, up_lower),
            (lambda: self.parallel_wrist_left, 23, 24, up_lower),
            (lambda: self.parallel_wrist_right, 30, 31, up_lower),
            (lambda: self.parallel_head, 15, 16, fallbacks["linkage_parameters"]["head_forward"])):
        forward = linkage().forward
        position_a, position_b = joints_position[a], joints_position[b]
        velocity_a, velocity_b = joints_velocity[a], joints_velocity[b]
        torque_a, torque_b = joints_kinetic[a], joints_kinetic[b]
        r0, r1, r2, r3, r4, r5 = forward(**{
            k[0]: position_a, k[1]: position_b,
            k[2]: velocity_a, k[3]: velocity_b,
            k[4]: torque_a, k[5]: torque_b,
        })
        joints_position[a] = r0
        joints_position[b] = r1
        joints_velocity[a] = r2
        joints_velocity[b] = r3
        joints_kinetic[a] = r4
        joints_kinetic[b] = r5
    return (joints_position.astype(self.dtype), joints_velocity.astype(self.dtype),
            joints_kinetic.astype(self.dtype))


# `pitch` and `roll` name the linkage inverse's two keywords; `left` and `right` read the two
# linkages, the right one only once the left one's result is unpacked.
def pose_solver_pair_inverse(fallbacks, left, right, pitch, roll, left_pitch, left_roll,
                             right_pitch, right_roll):
    left_upper, left_lower, _, _, _, _ = left().inverse(**{pitch: left_pitch, roll: left_roll})
    right_upper, right_lower, _, _, _, _ = right().inverse(
        **{pitch: right_pitch, roll: right_roll})
    return (left_upper, left_lower, right_upper, right_lower)


def pose_solver_ankle_inverse(fallbacks, self, left_pitch, left_roll, right_pitch, right_roll):
    pitch, roll, _, _, _, _ = fallbacks["linkage_parameters"]["ankle_inverse"]
    return fallbacks["pose_solver_pair_inverse"](
        fallbacks, lambda: self.parallel_ankle_left, lambda: self.parallel_ankle_right, pitch,
        roll, left_pitch, left_roll, right_pitch, right_roll)


def pose_solver_wrist_inverse(fallbacks, self, left_pitch, left_roll, right_pitch, right_roll):
    roll, pitch, _, _, _, _ = fallbacks["linkage_parameters"]["wrist_inverse"]
    return fallbacks["pose_solver_pair_inverse"](
        fallbacks, lambda: self.parallel_wrist_left, lambda: self.parallel_wrist_right, pitch,
        roll, left_pitch, left_roll, right_pitch, right_roll)


def pose_solver_inverse(fallbacks, self, target_position):
    joint_control_position = target_position.copy()
    ankle = self._calculate_parallel_ankle_inverse_kinematic
    (joint_control_position[4], joint_control_position[5], joint_control_position[10],
     joint_control_position[11]) = ankle(
        joint_control_position[4], joint_control_position[5], joint_control_position[10],
        joint_control_position[11])
    # Wrist pitch sits in the higher slot; the roll is negated on the way in.
    wrist = self._calculate_parallel_wrist_inverse_kinematic
    (joint_control_position[24], joint_control_position[23], joint_control_position[31],
     joint_control_position[30]) = wrist(
        joint_control_position[24], -joint_control_position[23], joint_control_position[31],
        -joint_control_position[30])
    neck = self.parallel_head.inverse
    joint_control_position[15], joint_control_position[16], _, _, _, _ = neck(
        joint_control_position[15], joint_control_position[16])
    return (joint_control_position + self.joints_initial_pose) \
        * self.joints_kinematic_reduction_ratio * self.joints_direction
